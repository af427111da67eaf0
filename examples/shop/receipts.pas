{ The receipts of a period: the quick periods (today, this week, last month ...) set the two
  dates of ComboPeriod, and the list reads them as the statement's parameters. The footer
  counts the receipts and sums their totals. A receipt opens in the receipt document. }

procedure ShowReceipts;
begin
  ListDataSet.Close;
  ListDataSet.ParamByName('D1').AsDateTime := ComboPeriod.Date1;
  ListDataSet.ParamByName('D2').AsDateTime := ComboPeriod.Date2;
  ListDataSet.Open;
end;

procedure ComboPeriodPropertiesChange(Sender: TObject);
begin
  ShowReceipts;
end;

procedure OpenCurrent;
begin
  if not ListDataSet.IsEmpty then
  begin
    Receipt.Run; { the receipt's script runs once, then its procedures answer }
    Receipt.OpenReceipt(ListDataSet.FieldByName('ID').AsInteger);
  end;
end;

procedure GridListDblClick(Sender: TObject);
begin
  OpenCurrent;
end;

procedure EditListExecute(Sender: TObject);
begin
  OpenCurrent;
end;

procedure AddListExecute(Sender: TObject);
begin
  Receipt.Run;
  Receipt.NewReceipt;
end;

begin
  ShopDB.DBName := Root.FilePath + 'shop.fdb';
  TitleCaption.Caption := 'Receipts';
  cxSplitterBottom.CloseSplitter; { no details pages in the demo }
  SetResources(2); { English; a fresh list chooses today }
  ShowReceipts; { events reach the script once its main block has run }
  Debug.Print('Receipts: ' + IntToStr(ListDataSet.RecordCount) + ' today');
end.
