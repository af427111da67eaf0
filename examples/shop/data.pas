{ The catalogue, the receipt's lines and its running total, shared by the forms; the fiscal
  printer, when the application's INI file lists the Fiscal package; the scale and the card
  terminal, when it lists the device package (its second build, with the terminal on a serial
  line) and they answer on their ports. Without any of them the shop sells all the same. }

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

procedure ResetTotal;
begin
  LineNames.Clear;
  LinePrices.Clear;
  LineCounts.Clear;
  TotalSum := 0;
  PaidByCard := False;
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

{ Prints the receipt's lines as one fiscal receipt paid in cash. }
function PrintReceipt: Boolean;
var
  i: Integer;
begin
  Result := False;
  if not HasPrinter or (LineNames.Count = 0) then
    Exit;
  FP.KeepOpened := True;
  FP.Connect;
  if FP.FiscalReceiptOpen(True) then
  begin
    Result := True;
    for i := 0 to LineNames.Count - 1 do
      if Result then
        Result := FP.SaleItemMoldova(LineNames[i], 'А', StrToFloat(LinePrices[i]), StrToFloat(LineCounts[i]), 0);
    { paid in cash (P), or by card (N) through the terminal }
    if Result then
      if PaidByCard then
        Result := FP.FiscalReceiptTotalMoldova(TotalSum, 'N')
      else
        Result := FP.FiscalReceiptTotalMoldova(TotalSum, 'P');
    if not FP.FiscalReceiptClose(True) then
      Result := False;
  end;
  FP.KeepOpened := False;
  FP.DisConnect;
  if Result then
    Debug.Print('Receipt ' + IntToStr(FP.GetLastReceiptNo) + ' printed: ' + FormatFloat('0.00', TotalSum))
  else
    Debug.Print('The fiscal printer did not print the receipt');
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
  ThisForm.RefEvent(Terminal, 'OnError', 'DeviceError');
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

procedure TerminalAmount(Sender: TObject; var Amount: Integer; var Discount: Integer; var Apply: Boolean);
begin
  Apply := (LineNames.Count > 0) and not PaidByCard;
  if Apply then
  begin
    Amount := Round(TotalSum * 100);
    Debug.Print('Card payment asked for: ' + FormatFloat('0.00', TotalSum));
  end
  else
    Debug.Print('Card payment refused: nothing to pay');
end;

procedure TerminalOperation(Sender: TObject; const CardNo, CardType, CardHolder, Operation, Answer, BankType: String;
  var Apply: Boolean; Status, DiscountType, Discount: String);
begin
  if Status = 'START' then
  begin
    Apply := True;
    Debug.Print('Card ' + MaskedCard(CardNo) + ' (' + CardType + ') presented');
  end
  else if Status = 'GET' then
    Apply := True
  else if Status = 'OK' then
  begin
    PaidByCard := True;
    Debug.Print('Card payment approved: ' + MaskedCard(CardNo) + ', ' + FormatFloat('0.00', TotalSum));
  end
  else if Status = 'ERROR' then
    Debug.Print('Card payment declined: answer ' + Answer)
  else if Status = 'TIMEOUT' then
    Debug.Print('The card terminal stopped answering: the payment is not completed')
  else if Status = 'FINISH' then
  begin
    Debug.Print('Card terminal: end of the payment');
    if PaidByCard then
      Root.CardPaymentDone;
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
  LoggedIn := False;
  AddArticle('Bread', '1.50');
  AddArticle('Milk 1 l', '0.95');
  AddArticle('Cheese 200 g', '3.40');
  AddArticle('Apples 1 kg', '2.10');
  AddArticle('Coffee 250 g', '4.75');
  TotalSum := 0;
end.
