unit Unit1;
uses Unit2;
var X: Integer;
function F(A: Integer; var B): Integer;
begin
  Result := A * 2;
  B := (* c *) A;
end;
begin
  case X of 1..3: X := 1; else X := 2 end;
  try raise Exception.Create('x'); except on E: Exception do ; end;
end.
