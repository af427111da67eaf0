unit Types1;

type
  TColor = (clRed, clGreen);
  TPoint = record X, Y: Integer; Tag: array[1..2] of String; end;
  TList = array of TPoint;
  TProc = procedure(Sender: TObject) of object;

const Max = 10;

function Sum(N: Integer = Max; const Name: String = 'x'): Integer;
var P: TPoint; L: TList;
  function Twice(V): Integer;
  begin
    Result := V * 2 + N;
  end;
begin
  SetLength(L, 2);
  P.X := Twice(3);
  L[0] := P;
  Result := L[0].X + Ord(clGreen);
end;

begin
  Sum;
end.
