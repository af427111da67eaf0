{ The customer list: opens the data, shows the total debt, edits the current customer. }

procedure ShowTotal;
var
  Total: Double;
begin
  Total := 0;
  Data.Customers.First;
  while not Data.Customers.Eof do
  begin
    Total := Total + Data.Customers.FieldByName('DEBT').AsFloat;
    Data.Customers.Next;
  end;
  Data.Customers.First;
  TotalLabel.Caption := 'Total debt: ' + FormatFloat('0.00', Total);
  Debug.Print(TotalLabel.Caption);
end;

procedure FormCreate(Sender: TObject);
begin
  Data.Db.Connected := True;
  Data.Customers.Open;
  ShowTotal;
end;

procedure EditCustomer(Sender: TObject);
begin
  if Customer.ShowModal = mrOk then
    ShowTotal;
end;

begin
end.
