Option Explicit
Dim R, a(3), b(), i, d
Const K = 10, Name = "x"
Function Fact(n)
  If n <= 1 Then Fact = 1 Else Fact = n * Fact(n - 1)
End Function
Private Sub Swap(x, ByVal y)
  Dim t : t = x : x = y : y = t
End Sub
ReDim b(2) : ReDim Preserve b(5)
For i = 10 To 1 Step -2
  Select Case i Mod 3
    Case 0, 1 : R = R & i
    Case Else
      If i > 5 Then
        Exit For
      ElseIf i = 4 Then
        R = R + 1
      End If
  End Select
Next
Do While i < 3 : i = i + 1 : Loop
Do : i = i - 1 : Loop Until i <= 0
While False : Wend
Set d = CreateObject("Scripting.Dictionary")
With d
  .Add "k", Array(1, 2)
  R = .Item("k")(1) & Mid(R, 1, 2)
End With
For Each i In d.Keys : R = R & i : Next
Mid(R, 1) = "Z"
Erase a
Call Swap(R, (i))
R = #2024-01-31 10:30# + &HFF + &O17 + 1.5E-3 - -2 ^ 2 \ 3 Mod 2
R = Not R Is Nothing And True Or False Xor Null Eqv Empty Imp 1 = 1 <> 2 <= 3 >= 4 & "s"
