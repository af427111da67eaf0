{ The goods and the current receipt: each added line adds to the running total that the
  data module keeps. Goods sold by weight are weighed on the scale when there is one. The
  receipt is paid in cash here, or by card at the terminal, or cancelled; what became of a
  card payment shows under the total. }

procedure ShowTotal;
begin
  TotalLabel.Caption := 'Total: ' + FormatFloat('0.00', Data.Total);
end;

procedure AddReceiptLine(const Name: String; Price: Double; Count: Double; const CountText: String);
var
  Line: Variant;
begin
  Line := Receipt.Items.Add;
  Line.Caption := Name;
  Line.SubItems.Add(CountText);
  Line.SubItems.Add(FormatFloat('0.00', Price));
  Line.SubItems.Add(FormatFloat('0.00', Price * Count));
  Data.AddSale(Name, Price, Count);
  ShowTotal;
  Root.ShowTotal;
end;

procedure AddLine(const Name: String; Price: Double; Count: Integer);
begin
  AddReceiptLine(Name, Price, Count, IntToStr(Count));
  Debug.Print('Added ' + Name + ' x' + IntToStr(Count) + ': total ' + FormatFloat('0.00', Data.Total));
end;

{ The article's price is per kilogram; the scale gives grams. }
procedure WeighLine(Index: Integer);
var
  Grams: Integer;
  Kg: Double;
begin
  Grams := Data.Weigh;
  if Grams <= 0 then
  begin
    Debug.Print('No weight for ' + Data.ArticleName(Index) + ': the scale is empty or does not answer');
    Exit;
  end;
  Kg := Grams / 1000;
  AddReceiptLine(Data.ArticleName(Index), Data.ArticlePrice(Index), Kg, FormatFloat('0.000', Kg) + ' kg');
  Debug.Print('Weighed ' + Data.ArticleName(Index) + ': ' + FormatFloat('0.000', Kg) + ' kg, total ' + FormatFloat('0.00', Data.Total));
end;

procedure btnWeighClick(Sender: TObject);
begin
  if not Data.HasScales then
    ShowMessage('No scale is connected')
  else if GoodsList.ItemIndex < 0 then
    ShowMessage('Choose an article first')
  else
    WeighLine(GoodsList.ItemIndex);
end;

procedure btnAddClick(Sender: TObject);
var
  i: Integer;
begin
  i := GoodsList.ItemIndex;
  if i < 0 then
    ShowMessage('Choose an article first')
  else
    AddLine(Data.ArticleName(i), Data.ArticlePrice(i), Qty.Value);
end;

procedure ShowNote;
begin
  PaymentLabel.Caption := Data.Note;
end;

{ The receipt is done with: a new one begins. }
procedure ClearReceipt;
begin
  Receipt.Items.Clear;
  ShowTotal;
  Root.ShowTotal;
  Debug.Print('New receipt');
end;

{ Prints the paid receipt (by card when the terminal approved it) and begins a new one. }
function FinishReceipt: Boolean;
begin
  Result := Data.FinishReceipt;
  if Result then
    ClearReceipt;
end;

procedure btnCashClick(Sender: TObject);
begin
  if Data.LineCount = 0 then
    ShowMessage('The receipt is empty')
  else if FinishReceipt then
    Data.SetNote('');
end;

procedure btnCancelClick(Sender: TObject);
begin
  if Data.LineCount = 0 then
    ShowMessage('The receipt is empty')
  else if Data.CancelReceipt then
  begin
    ClearReceipt;
    Data.SetNote('');
  end;
end;

procedure FormCreate(Sender: TObject);
var
  i: Integer;
begin
  { a base form takes the application's title when it is made }
  Caption := 'Goods and receipt';
  for i := 0 to Data.ArticleCount - 1 do
    GoodsList.Items.Add(Data.ArticleName(i) + '  ' + FormatFloat('0.00', Data.ArticlePrice(i)));
  GoodsList.ItemIndex := 0;
  { a first sale, so that the receipt is not empty when the shop opens }
  AddLine(Data.ArticleName(0), Data.ArticlePrice(0), 2);
  AddLine(Data.ArticleName(2), Data.ArticlePrice(2), 1);
  { and the apples, by weight, when a scale is there }
  if Data.HasScales then
    WeighLine(3);
  btnWeigh.Enabled := Data.HasScales;
  ShowNote;
  Debug.Print('Goods form opened');
end;

procedure FormClose(Sender: TObject; var Action: TCloseAction);
begin
  Debug.Print('Goods form closed');
  Action := caFree;
end;

begin
end.
