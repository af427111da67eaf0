function counter() { var n = 0; return function () { return ++n; }; }
var fs = [];
for (var i = 0; i < 3; i++) fs.push(function () { return i; });
outer: for (var k in {a: 1}) { switch (k) { case 'a': break outer; default: continue; } }
try { throw new TypeError('x'); } catch (e) { e instanceof Error; } finally { void 0; }
var o = {a: [1, 2, {b: "t\u0416"}], f: function f(x) { return x ? f(x - 1) : /a+b/gi.test('aab'); }};
