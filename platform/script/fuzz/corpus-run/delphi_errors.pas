0
var A, B, R;
begin
  A := 10;
  B := 0;
  try
    R := A div B;
  except
    R := -1;
  end;
  try
    raise Exception.Create('mine');
  except
    on E: Exception do R := Length(E.Message);
  end;
  case R of
    1..3: R := R + 1;
    4: R := StrToIntDef('x', 7);
  else
    R := Round(2.5) + Trunc(-3.7);
  end;
  while R < 100 do R := R * 3;
  repeat Dec(R, 7) until R < 0;
  if VarIsNull(Null) and not VarIsEmpty(R) then R := VarArrayCreate([0, 3], varVariant);
  R[1] := 'x';
end.
