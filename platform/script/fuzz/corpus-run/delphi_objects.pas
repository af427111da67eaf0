0
var L, Total, I, S;

function Twice(X: Integer): Integer;
begin
  Result := X * 2;
end;

begin
  L := TStringList.Create;
  try
    for I := 1 to 20 do
      L.Add(IntToStr(Twice(I)));
    L.Sort;
    Total := 0;
    for I := 0 to L.Count - 1 do
      Total := Total + StrToInt(L.Strings[I]);
    S := Format('%d items, %d in all, first %s', [L.Count, Total, L.Strings[0]]);
    ShowMessage(S + Copy(S, 3, 100) + UpperCase(S));
  finally
    L.Free;
  end;
end.
