On Error Resume Next
x = 1 / 0
If Err.Number <> 0 Then MsgBox Err.Description, vbExclamation, "Error " & Err.Number : Err.Clear
Err.Raise vbObjectError + 1, "Source", "Description"
On Error GoTo 0
Sub Handler(Sender, CanClose)
  CanClose = False
End Sub
