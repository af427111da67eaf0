If x Then
  Select Case y
    Case 1 To 5
    Case Is > 3
  Foo(1, 2)
  s = "unterminated
  d = #13/45/2024#
  n = &HFFFFFFFFF
  [escaped name] = _
End Sub
Class C
Next
