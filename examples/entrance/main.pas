{ The entrance: cards read at the turnstile (01A) and the door (01D) are looked up in the
  CARDS table; an allowed card opens its passage, any other is refused. The guard's panel
  shows each passage's state, and its buttons open a gate by hand. Card numbers are never
  written out in full. }

var
  Row;

{ The last four digits of a card, for logs. }
function Masked(Card: String): String;
begin
  if Length(Card) > 4 then
    Result := '****' + Copy(Card, Length(Card) - 3, 4)
  else
    Result := Card;
end;

procedure GateLog(Sender: TObject; const Str: String);
begin
  LogMemo.Lines.Add(Str);
end;

procedure GateError(Sender: TObject; const Str: String);
begin
  LogMemo.Lines.Add('Ошибка: ' + Str);
  Debug.Print('Error: ' + Str);
end;

{ The holder of an allowed card, or '' when the card may not pass. }
function AllowedHolder(Card: String): String;
begin
  Result := '';
  Cards.Close;
  Cards.ParamByName('NUM').AsString := Card;
  Cards.Open;
  if not Cards.Eof then
    if Cards.FieldByName('ALLOWED').AsInteger = 1 then
      Result := Cards.FieldByName('HOLDER').AsString;
  Cards.Close;
end;

{ Step 0: may the card pass? Steps 1-3: the passage ended (timed out, passed, no answer). }
procedure GateCheckSQL(Sender: TObject; Device, Cardnumber, Status: Variant; Img: TBitmap;
  AIndex: Variant; var AResult: Variant);
var
  Step, Holder;
begin
  Step := AIndex;
  AResult := 1;
  if Step = 0 then
  begin
    if (Cardnumber = '-2-2-2-2-2') or (Cardnumber = '-1-1-1-1-1') then
    begin
      Guard.Setitemstate(Device, 1, 'открыто');
      Debug.Print('Opened by hand at ' + Device);
      Exit;
    end;
    Holder := AllowedHolder(Cardnumber);
    if Holder <> '' then
    begin
      Guard.Setitemstate(Device, 1, Holder);
      Debug.Print('Card ' + Masked(Cardnumber) + ' allowed at ' + Device);
    end
    else
    begin
      AResult := 0;
      Guard.Setitemstate(Device, 2, 'отказ ' + Masked(Cardnumber));
      Debug.Print('Card ' + Masked(Cardnumber) + ' refused at ' + Device);
    end;
  end
  else if Step = 2 then
  begin
    Guard.Setitemstate(Device, 0, 'прошёл');
    Debug.Print('Passage at ' + Device + ' finished');
  end
  else if Step = 1 then
    Guard.Setitemstate(Device, 0, 'не прошёл')
  else
    Guard.Setitemstate(Device, 2, 'нет ответа');
end;

{ The guard opens a gate by hand: a passage without a card. }
procedure GuardClick(Sender: TTurnStylerItem; AIndex, IP, AGate: Variant);
begin
  Gate.p_hw_CheckStatus(AGate, '-1-1-1-1-1', 'R');
  Gate.p_hw_ProtocolIn('$000900');
end;

begin
  Db.DBName := Root.FilePath + 'entrance.fdb';
  Db.Connected := True;
  Row := Guard.TurnStylerList.Add;
  Row.Caption := 'Турникет';
  Row.GateA := '01A';
  Row.EntryA := 1;
  Row := Guard.TurnStylerList.Add;
  Row.Caption := 'Служебная дверь';
  Row.GateA := '01D';
  Row.EntryA := 2;
  Guard.SetUpItems;
  try
    Line.Open;
    Debug.Print('Entrance on ' + Line.Port);
  except
    Debug.Print('The turnstile line ' + Line.Port + ' is not there: start vsim-entrance first');
  end;
end.
