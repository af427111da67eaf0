1
Option Explicit
Dim d, k, n, s, i, a()
Set d = CreateObject("Scripting.Dictionary")
For i = 1 To 50
  d.Add "k" & i, i * i
Next
n = 0
For Each k In d.Keys
  n = n + d(k)
Next
ReDim a(10)
For i = 0 To UBound(a)
  a(i) = Mid("abcdefghijklmnop", i + 1, 3) & Chr(65 + i)
Next
ReDim Preserve a(20)
s = Join(a, ",")
s = Replace(UCase(s), "B", "*") & InStr(s, "cde") & Len(s)
MsgBox s & " " & n, vbaOCKncel, "Sum"
