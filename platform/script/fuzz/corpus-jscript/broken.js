function f( {
  var s = 'open
  if (x) { return
