{ The goods book: the shop's goods in groups, on the database shipped beside the
  application (shop.fdb). The view choice shows the goods of the chosen group, of the group
  with its subgroups, or all of them; the search panel finds goods by a fragment of the
  chosen column. Values always reach the statements as parameters. }

const
  GoodsColumns = 'SELECT G.ID, G.IDGROUP, G.NAME, G.CODE, G.UNIT, G.PRICE FROM GOODS G ';

procedure ShowGoods;
begin
  ListDataSet.Close;
  case ViewStyleCombo.ItemIndex of
    1: begin
         ListDataSet.DataSource := DSGroupsDataSet;
         ListDataSet.SelectSQL.Text := 'WITH RECURSIVE T AS (SELECT IDKEY FROM GROUPS WHERE IDKEY = :IDKEY'
           + ' UNION ALL SELECT S.IDKEY FROM GROUPS S JOIN T ON S.IDPARENT = T.IDKEY) '
           + GoodsColumns + 'WHERE G.IDGROUP IN (SELECT IDKEY FROM T) ORDER BY G.NAME';
       end;
    2: begin
         ListDataSet.DataSource := nil;
         ListDataSet.SelectSQL.Text := GoodsColumns + 'ORDER BY G.NAME';
       end;
  else
    ListDataSet.DataSource := DSGroupsDataSet;
    ListDataSet.SelectSQL.Text := GoodsColumns + 'WHERE G.IDGROUP = :IDKEY ORDER BY G.NAME';
  end;
  ListDataSet.Open;
end;

procedure ViewStyleComboChange(Sender: TObject);
begin
  ShowGoods;
end;

procedure SearchExecute(Sender: TObject);
begin
  if Search.Checked then
    ShowSearchPanel(0)
  else
  begin
    Searchdataset.Open;
    ShowSearchPanel(2);
  end;
end;

procedure cxSearchTextPropertiesButtonClick(Sender: TObject; AButtonIndex: Integer);
begin
  Searchdataset.Close;
  Searchdataset.SelectSQL.Text := GoodsColumns + 'WHERE ' + GetSearchtext + ' ORDER BY G.NAME';
  Searchdataset.Open;
  Searchdataset.FetchAll;
  Debug.Print('Found ' + IntToStr(Searchdataset.RecordCount) + ' goods');
end;

begin
  ShopDB.DBName := Root.FilePath + 'shop.fdb';
  SetResources(2);
  TitleCaption.Caption := 'Goods book';
  cxSplitterBottom.CloseSplitter; { no details pages in the demo }
  GroupsDataSet.Open;
  ShowGoods;
  Debug.Print('Goods book: ' + IntToStr(GroupsDataSet.RecordCount) + ' groups');
end.
