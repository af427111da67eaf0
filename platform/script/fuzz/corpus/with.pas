begin
  with Form do { x } Caption := #65#$42 + 'it''s';
  if not (1 in [1, 2..5]) then Exit;
end.
