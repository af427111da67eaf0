{ The catalogue, the receipt's lines and its running total, shared by the forms; and the
  fiscal printer, when the application's INI file lists the Fiscal package. }

var
  Names, Prices: TStringList;
  LineNames, LinePrices, LineCounts: TStringList;
  TotalSum: Double;
  FP: Variant;
  HasPrinter: Boolean;
  LoggedIn: Boolean;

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

procedure AddSale(const Name: String; Price: Double; Count: Integer);
begin
  LineNames.Add(Name);
  LinePrices.Add(FloatToStr(Price));
  LineCounts.Add(IntToStr(Count));
  TotalSum := TotalSum + Price * Count;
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
        Result := FP.SaleItemMoldova(LineNames[i], 'А', StrToFloat(LinePrices[i]), StrToInt(LineCounts[i]), 0);
    if Result then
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
  LoggedIn := False;
  AddArticle('Bread', '1.50');
  AddArticle('Milk 1 l', '0.95');
  AddArticle('Cheese 200 g', '3.40');
  AddArticle('Apples 1 kg', '2.10');
  AddArticle('Coffee 250 g', '4.75');
  TotalSum := 0;
end.
