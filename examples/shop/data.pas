{ The catalogue and the running total of the receipt, shared by the forms. }

var
  Names, Prices: TStringList;
  TotalSum: Double;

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

procedure AddSale(Amount: Double);
begin
  TotalSum := TotalSum + Amount;
end;

function Total: Double;
begin
  Result := TotalSum;
end;

procedure ResetTotal;
begin
  TotalSum := 0;
end;

procedure AddArticle(const Name, Price: String);
begin
  Names.Add(Name);
  Prices.Add(Price);
end;

begin
  Names := TStringList.Create;
  Prices := TStringList.Create;
  AddArticle('Bread', '1.50');
  AddArticle('Milk 1 l', '0.95');
  AddArticle('Cheese 200 g', '3.40');
  AddArticle('Apples 1 kg', '2.10');
  AddArticle('Coffee 250 g', '4.75');
  TotalSum := 0;
end.
