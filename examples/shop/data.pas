{ The catalogue, the receipt's lines and its running total, shared by the forms; the fiscal
  printer, when the application's INI file lists the Fiscal package; the scale and the card
  terminal, when it lists the device package (its second build, with the terminal on a serial
  line) and they answer on their ports. Without any of them the shop sells all the same.

  A receipt is fiscalised only with the payment somebody chose: in cash (the cashier), or by
  card once the terminal approved it. A card payment that is declined, cancelled, timed out
  or cut off leaves the receipt open and says so; the cashier then takes cash, lets the
  customer pay by card again, or cancels the receipt. }

var
  Names, Prices: TStringList;
  LineNames, LinePrices, LineCounts: TStringList;
  TotalSum: Double;
  FP: Variant;
  HasPrinter: Boolean;
  LoggedIn: Boolean;
  Scale, ScalePort: Variant;
  HasScale, ScaleMade: Boolean;
  Terminal, TerminalPort: Variant;
  HasTerminal, TerminalMade: Boolean;
  PaidByCard: Boolean;
  CardPending: Boolean; { the terminal has the receipt's amount; the shop waits for its result }
  CardAnswer: String;   { the terminal's answer code for the payment under way }
  TerminalText: String; { the terminal's last message as its log gives it (card numbers masked) }
  PaymentNote: String;  { what the shop says about the receipt's payment }

function ArticleCount: Integer;
begin
  Result := Names.Count;
end;

function ArticleName(Index: Integer): String;
begin
  Result := Names[Index];
end;

function ArticlePrice(Index: Integer): Double;
begin
  Result := StrToFloat(Prices[Index]);
end;

{ Count is a number of pieces, or kilograms for goods sold by weight. }
procedure AddSale(const Name: String; Price: Double; Count: Double);
begin
  LineNames.Add(Name);
  LinePrices.Add(FloatToStr(Price));
  LineCounts.Add(FloatToStr(Count));
  TotalSum := TotalSum + Round(Price * Count * 100) / 100;
end;

function Total: Double;
begin
  Result := TotalSum;
end;

function LineCount: Integer;
begin
  Result := LineNames.Count;
end;

function IsPaidByCard: Boolean;
begin
  Result := PaidByCard;
end;

function IsCardPending: Boolean;
begin
  Result := CardPending;
end;

function Note: String;
begin
  Result := PaymentNote;
end;

{ What the shop says about the payment: on the goods form, in the status bar and in the
  print-out. }
procedure SetNote(const Text: String);
begin
  PaymentNote := Text;
  if Text <> '' then
    Debug.Print(Text);
  Root.ShowPaymentNote;
end;

procedure ResetTotal;
begin
  LineNames.Clear;
  LinePrices.Clear;
  LineCounts.Clear;
  TotalSum := 0;
  PaidByCard := False;
  CardPending := False;
  CardAnswer := '';
end;

{ The printer on COM<Port>; without the Fiscal package the shop sells without one. }
procedure SetUpPrinter(Port: Integer);
begin
  HasPrinter := False;
  try
    FP := TwDatecsFP3530.Create(nil);
    HasPrinter := True;
  except
    { the package is not listed in the INI file: the shop sells without a printer }
  end;
  if HasPrinter then
  begin
    FP.Enabled := True;
    FP.SerialPortNumber := Port;
    FP.BaudRate := 19200;
    FP.CurrentOperatorNumber := 1;
    FP.CurrentOperatorPassword := '0000';
    Debug.Print('Fiscal printer on COM' + IntToStr(Port));
  end;
end;

{ Prints the receipt's lines as one fiscal receipt paid by card (N) or in cash (P). The
  receipt is closed on the printer only once its payment is registered: the printer would
  close an unpaid receipt as paid in cash. True when it is printed, or when there is no
  printer to print it on. }
function PrintReceipt(ByCard: Boolean): Boolean;
var
  i: Integer;
begin
  Result := True;
  if not HasPrinter or (LineNames.Count = 0) then
    Exit;
  FP.KeepOpened := True;
  FP.Connect;
  Result := FP.FiscalReceiptOpen(True);
  for i := 0 to LineNames.Count - 1 do
    if Result then
      Result := FP.SaleItemMoldova(LineNames[i], 'А', StrToFloat(LinePrices[i]), StrToFloat(LineCounts[i]), 0);
  if Result then
    if ByCard then
      Result := FP.FiscalReceiptTotalMoldova(TotalSum, 'N')
    else
      Result := FP.FiscalReceiptTotalMoldova(TotalSum, 'P');
  if Result then
    Result := FP.FiscalReceiptClose(True);
  FP.KeepOpened := False;
  FP.DisConnect;
  if Result then
    Debug.Print('Receipt ' + IntToStr(FP.GetLastReceiptNo) + ' printed: ' + FormatFloat('0.00', TotalSum))
  else
    Debug.Print('The fiscal printer did not print the receipt');
end;

{ A card payment under way at the terminal: the receipt waits for its end. }
function CardPaymentUnderWay: Boolean;
begin
  Result := CardPending;
  if Result then
    SetNote('A card payment is under way at the terminal: wait for it to end');
end;

{ The receipt is paid (by card when the terminal approved it, else in cash): it is printed
  and done with. A receipt the printer did not print stays open, and the shop says so. }
function FinishReceipt: Boolean;
var
  How: String;
begin
  Result := LineNames.Count = 0;
  if Result or CardPaymentUnderWay then
    Exit;
  if PaidByCard then
    How := 'by card'
  else
    How := 'in cash';
  Result := PrintReceipt(PaidByCard);
  if Result then
  begin
    Debug.Print('Receipt paid ' + How + ': ' + FormatFloat('0.00', TotalSum));
    ResetTotal;
  end
  else if PaidByCard then
    SetNote('The fiscal printer did not print the receipt of ' + FormatFloat('0.00', TotalSum) + ' paid by card: it stays '
      + 'open; when the printer is ready, Pay in cash prints it as paid by card')
  else
    SetNote('The fiscal printer did not print the receipt of ' + FormatFloat('0.00', TotalSum) + ': it stays open');
end;

{ Cancels the open receipt: nothing was fiscalised for it. }
function CancelReceipt: Boolean;
begin
  Result := not CardPending and not PaidByCard;
  if CardPaymentUnderWay then
    Exit;
  if PaidByCard then
    SetNote('The receipt is paid by card: it is printed, not cancelled')
  else if LineNames.Count > 0 then
  begin
    Debug.Print('Receipt of ' + FormatFloat('0.00', TotalSum) + ' cancelled: nothing fiscalised');
    ResetTotal;
  end;
end;

{ The open receipt before the shop closes or a new receipt begins. The cashier chooses what
  becomes of it; nothing is fiscalised that nobody chose. True when the receipt is done with
  (or empty), False to keep it open. }
function SettleOpenReceipt(const Why: String): Boolean;
var
  Answer: Integer;
begin
  Result := LineNames.Count = 0;
  if Result then
    Exit;
  if CardPaymentUnderWay then
  begin
    MessageDlg(PaymentNote, mtWarning, [mbOK], 0);
    Exit;
  end;
  if PaidByCard then
  begin
    Result := FinishReceipt;
    Exit;
  end;
  Answer := MessageDlg('The receipt of ' + FormatFloat('0.00', TotalSum) + ' is not paid.' + #13#10#13#10
    + 'Yes: the customer pays in cash; the receipt is printed.' + #13#10
    + 'No: cancel the receipt; nothing is fiscalised.' + #13#10
    + 'Cancel: keep the receipt open' + Why + '.', mtConfirmation, mbYesNoCancel, 0);
  if Answer = mrYes then
    Result := FinishReceipt
  else if Answer = mrNo then
    Result := CancelReceipt
  else
    SetNote('The receipt of ' + FormatFloat('0.00', TotalSum) + ' stays open: pay in cash, by card at the terminal, or cancel it');
end;

procedure ReleasePrinter;
begin
  if HasPrinter then
    FP.Free;
  HasPrinter := False;
end;

{ The last four digits of a card: card numbers are never written out in full. }
function MaskedCard(const Card: String): String;
begin
  if Length(Card) > 4 then
    Result := '****' + Copy(Card, Length(Card) - 3, 4)
  else
    Result := '****';
end;

function NewPort(Number: Integer): Variant;
begin
  Result := TComPort.Create(nil);
  Result.Port := 'COM' + IntToStr(Number);
end;

{ The scale (the older driver's type 2 protocol) on COM<Port>. }
procedure SetUpScale(Port: Integer);
begin
  HasScale := False;
  try
    Scale := TScalesDevice.Create(nil);
  except
    Exit; { the device package is not listed in the INI file }
  end;
  ScaleMade := True;
  ScalePort := NewPort(Port);
  Scale.ComPort := ScalePort;
  Scale.ScalesType := 2;
  Scale.IDLang := 2;
  Scale.SetUpComport;
  ThisForm.RefEvent(Scale, 'OnError', 'DeviceError');
  HasScale := Scale.SetConnection(True);
  if HasScale then
    Debug.Print('Scale on COM' + IntToStr(Port))
  else
    Debug.Print('No scale on COM' + IntToStr(Port) + ': goods sold by weight are counted in pieces');
end;

{ The weight on the scale in grams; 0 without a scale or when it gives none. }
function Weigh: Integer;
begin
  Result := 0;
  if HasScale then
    Result := Scale.GetWeight(False);
  if Result < 0 then
    Result := 0;
end;

{ The card terminal (ICT220 Ver. 3+) on COM<Port>: the terminal leads the payment and asks
  the shop for the amount; the shop answers with the receipt's total. A terminal silent for
  three minutes after that ends the payment as not completed. }
procedure SetUpTerminal(Port: Integer);
begin
  HasTerminal := False;
  try
    Terminal := TBankPos.Create(nil);
  except
    Exit; { not in this build of the device package, or the package is not listed }
  end;
  TerminalMade := True;
  TerminalPort := NewPort(Port);
  Terminal.ComPort := TerminalPort;
  Terminal.PosType := 2;
  Terminal.IDLang := 2;
  Terminal.CodeOk := '00;';
  Terminal.CodeError := '05;51;54;55;';
  ThisForm.RefEvent(Terminal, 'OnError', 'TerminalError');
  ThisForm.RefEvent(Terminal, 'OnLog', 'TerminalLog');
  ThisForm.RefEvent(TerminalPort, 'OnPortLost', 'TerminalPortLost');
  ThisForm.RefEvent(Terminal, 'OnRequestAmount', 'TerminalAmount');
  ThisForm.RefEvent(Terminal, 'OnRequestOperation', 'TerminalOperation');
  try
    HasTerminal := Terminal.SetConnection(True);
  except
    HasTerminal := False;
  end;
  if HasTerminal then
    Debug.Print('Card terminal on COM' + IntToStr(Port))
  else
    Debug.Print('No card terminal on COM' + IntToStr(Port) + ': the shop takes cash only');
end;

procedure DeviceError(Sender: TObject; const Str: String);
begin
  Debug.Print('Device error: ' + Str);
end;

{ A field of a terminal message ('06=' the answer code, '01=' the card) as the terminal's log
  gives it. }
function FrameField(const Text, Tag: String): String;
var
  i: Integer;
begin
  Result := '';
  i := Pos(Tag, Text);
  if i = 0 then
    Exit;
  i := i + Length(Tag);
  while (i <= Length(Text)) and (Text[i] <> #28) and (Text[i] <> #3) do
  begin
    Result := Result + Text[i];
    i := i + 1;
  end;
end;

procedure TerminalLog(Sender: TObject; const Str: String);
begin
  { [-17] comes before every message of the terminal }
  if Copy(Str, 1, 5) = '[-17]' then
    TerminalText := Str;
end;

{ The terminal said something the desk no longer waited for (a payment it approved after the
  desk's time-out): the desk refused it, and the cashier must know to reconcile it by hand. }
procedure TerminalError(Sender: TObject; const Str: String);
var
  Said: String;
begin
  Debug.Print('Device error: ' + Str);
  if (Pos('out of order', Str) = 0) or (FrameField(TerminalText, '06=') = '') then
    Exit;
  Said := 'card ' + MaskedCard(FrameField(TerminalText, '01=')) + ', answer ' + FrameField(TerminalText, '06=');
  SetNote('The terminal reported a payment after the shop stopped waiting for it (' + Said
    + '); the shop refused it. Check it against the terminal''s journal and settle it by hand');
end;

{ The card payment under way did not end in an approval: the receipt stays open. }
procedure PaymentFailed(const Why: String);
begin
  CardPending := False;
  SetNote('Card payment not completed: ' + Why + '. The receipt of ' + FormatFloat('0.00', TotalSum)
    + ' stays open: pay in cash, by card again at the terminal, or cancel it');
end;

procedure TerminalPortLost(Sender: TObject; const Str: String);
begin
  Debug.Print('Card terminal lost: ' + Str);
  if PaidByCard and CardPending then
  begin
    { approved before the line went: the payment is made }
    CardPending := False;
    Root.CardPaymentDone;
  end
  else if CardPending then
    PaymentFailed('the terminal was disconnected in the middle of the payment');
end;

procedure TerminalAmount(Sender: TObject; var Amount: Integer; var Discount: Integer; var Apply: Boolean);
begin
  Apply := (LineNames.Count > 0) and not PaidByCard;
  if Apply then
  begin
    Amount := Round(TotalSum * 100);
    CardPending := True;
    CardAnswer := '';
    Debug.Print('Card payment asked for: ' + FormatFloat('0.00', TotalSum));
    SetNote('Card payment of ' + FormatFloat('0.00', TotalSum) + ' at the terminal...');
  end
  else
    Debug.Print('Card payment refused: nothing to pay');
end;

procedure TerminalOperation(Sender: TObject; const CardNo, CardType, CardHolder, Operation, Answer, BankType: String;
  var Apply: Boolean; Status, DiscountType, Discount: String);
begin
  if Status = 'START' then
  begin
    Apply := CardPending;
    Debug.Print('Card ' + MaskedCard(CardNo) + ' (' + CardType + ') presented');
  end
  else if Status = 'GET' then
  begin
    { a result the shop no longer waits for is refused, and shown }
    Apply := CardPending;
    CardAnswer := Answer;
    if not CardPending then
      SetNote('The terminal reported a payment the shop no longer waited for (card ' + MaskedCard(CardNo)
        + ', answer ' + Answer + '); the shop refused it. Check it against the terminal''s journal');
  end
  else if Status = 'OK' then
  begin
    PaidByCard := True;
    Debug.Print('Card payment approved: ' + MaskedCard(CardNo) + ', ' + FormatFloat('0.00', TotalSum));
  end
  else if Status = 'ERROR' then
    Debug.Print('Card payment declined: answer ' + Answer)
  else if Status = 'TIMEOUT' then
  begin
    Debug.Print('The card terminal stopped answering: the payment is not completed');
    if CardPending then
      PaymentFailed('the terminal stopped answering');
  end
  else if Status = 'FINISH' then
  begin
    Debug.Print('Card terminal: end of the payment');
    if PaidByCard and CardPending then
    begin
      CardPending := False;
      Root.CardPaymentDone;
    end
    else if CardPending then
      if CardAnswer = '' then
        PaymentFailed('cancelled at the terminal')
      else
        PaymentFailed('declined by the terminal, answer ' + CardAnswer);
  end;
end;

function HasScales: Boolean;
begin
  Result := HasScale;
end;

{ The devices go before their ports. }
procedure ReleaseDevices;
begin
  if ScaleMade then
  begin
    Scale.Free;
    ScalePort.Free;
  end;
  if TerminalMade then
  begin
    Terminal.Free;
    TerminalPort.Free;
  end;
  ScaleMade := False;
  TerminalMade := False;
  HasScale := False;
  HasTerminal := False;
end;

{ The login against the shop's users (shop.fdb beside the application). A user without a
  password chooses one first; three wrong entries refuse the login. }
function LogIn: Boolean;
begin
  Result := LoggedIn;
  if Result then
    Exit;
  UsersDB.DBName := Root.FilePath + 'shop.fdb';
  Users.Open;
  Result := True;
  if Users.Locate('LOGIN', 'cashier') and Users.FieldByName('PWD').IsNull then
  begin
    Debug.Print('First start: the cashier chooses a password');
    Result := NewPasswordDBDlg(2, Users, 'cashier', 'LOGIN', 'PWD');
  end;
  if Result then
    Result := LoginDBDlg(2, Users, 'LOGIN', 'PWD');
  Users.Close;
  UsersDB.Close;
  LoggedIn := Result;
  if Result then
    Debug.Print('Logged in');
end;

procedure AddArticle(const Name, Price: String);
begin
  Names.Add(Name);
  Prices.Add(Price);
end;

begin
  Names := TStringList.Create;
  Prices := TStringList.Create;
  LineNames := TStringList.Create;
  LinePrices := TStringList.Create;
  LineCounts := TStringList.Create;
  HasPrinter := False;
  HasScale := False;
  ScaleMade := False;
  HasTerminal := False;
  TerminalMade := False;
  PaidByCard := False;
  CardPending := False;
  CardAnswer := '';
  TerminalText := '';
  PaymentNote := '';
  LoggedIn := False;
  AddArticle('Bread', '1.50');
  AddArticle('Milk 1 l', '0.95');
  AddArticle('Cheese 200 g', '3.40');
  AddArticle('Apples 1 kg', '2.10');
  AddArticle('Coffee 250 g', '4.75');
  TotalSum := 0;
end.
