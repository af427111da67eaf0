1
Class Counter
  Private m
  Public Sub Add(x)
    m = m + x
  End Sub
  Public Property Get Value
    Value = m
  End Property
End Class
Dim c, r, t
Set c = New Counter
On Error Resume Next
r = 1 / 0
If Err.Number <> 0 Then c.Add Err.Number
Err.Clear
Err.Raise 5, "here", "raised"
c.Add Err.Number
On Error GoTo 0
Execute "t = 2 + 3 * 4"
r = Eval("t * 2") + c.Value
Select Case r
  Case 1, 2: r = 0
  Case Else: r = CStr(DateAdd("d", r, #2026-01-31#)) & FormatNumber(r / 7, 2)
End Select
t = InputBox("How many?", "Question", r)
