{ The edit form: saves the changed customer. }

procedure OkClick(Sender: TObject);
begin
  if Data.Customers.State <> dsBrowse then
    Data.Customers.Post;
  ModalResult := mrOk;
end;

begin
end.
