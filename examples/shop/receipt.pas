{ A receipt: its header (number, date, customer) over its lines, each an article of the goods
  book with a quantity and a price. Nothing reaches the database until Save; closing a
  changed receipt asks whether to save it. }

var
  ReceiptId: Integer;

procedure Load(Id: Integer);
begin
  ReceiptId := Id;
  DocInside.Close;
  DocTitle.Close;
  DocTitle.ParamByName('DOCID').AsInteger := Id;
  DocTitle.Open;
  DocInside.Open;
  Caption := 'Receipt ' + DocTitle.FieldByName('NUM').AsString;
end;

procedure OpenReceipt(Id: Integer);
begin
  Load(Id);
  Show;
end;

procedure NewReceipt;
var
  Id: Integer;
begin
  Id := ShopDB.Gen_Id('GEN_RECEIPTS', 1);
  DocTitle.Close;
  DocTitle.ParamByName('DOCID').AsInteger := Id;
  DocTitle.Open;
  DocTitle.Append;
  DocTitle.FieldByName('ID').AsInteger := Id;
  DocTitle.FieldByName('DOCDATE').AsDateTime := Date;
  DocTitle.FieldByName('NUM').AsString := 'R-' + IntToStr(Id);
  DocTitle.FieldByName('TOTAL').AsFloat := 0;
  DocTitle.Post;
  DocInside.Open;
  ReceiptId := Id;
  InvoiceParams.Edited := True;
  Caption := 'New receipt';
  Show;
end;

procedure DocInsideNewRecord(DataSet: TDataSet);
begin
  DocInside.FieldByName('IDRECEIPT').AsInteger := ReceiptId;
  DocInside.FieldByName('QTY').AsFloat := 1;
  InvoiceParams.Edited := True;
end;

{ A line without a price takes the article's price from the goods book. }
procedure DocInsideBeforePost(DataSet: TDataSet);
begin
  if DocInside.FieldByName('PRICE').IsNull then
    DocInside.FieldByName('PRICE').Value := Goods.Lookup('ID', DocInside.FieldByName('IDGOODS').Value, 'PRICE');
  InvoiceParams.Edited := True;
end;

procedure DocSaveExecute(Sender: TObject);
begin
  DocInside.CheckBrowseMode;
  DocTitle.CheckBrowseMode;
  pFIBTransaction2.Commit;
  InvoiceParams.Edited := False;
  Load(ReceiptId);
  Debug.Print('Receipt ' + DocTitle.FieldByName('NUM').AsString + ' saved: ' + FormatFloat('0.00', DocTitle.FieldByName('TOTAL').AsFloat));
end;

procedure DocCancelExecute(Sender: TObject);
begin
  DocInside.Cancel;
  DocTitle.Cancel;
  if pFIBTransaction2.Active then
    pFIBTransaction2.Rollback;
  InvoiceParams.Edited := False;
  Load(ReceiptId);
end;

begin
  ShopDB.DBName := Root.FilePath + 'shop.fdb';
  SetResources(2);
  TitleCaption.Caption := 'Receipt';
  Goods.Open;
end.
