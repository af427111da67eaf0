2
var r = [];
try { null.x = 1; } catch (e) { r.push(e.message.length); }
try { throw new Error('mine'); } catch (e) { r.push(e.message); } finally { r.push('done'); }
var o = { a: 1, b: 'two', c: [3, 4] };
for (var k in o) { if (o.hasOwnProperty(k)) r.push(k + '=' + o[k]); }
var d = new Date(2026, 0, 31);
d.setMonth(d.getMonth() + 1);
r.push(d.getDate(), Math.max.apply(null, [3, 9, 2]), (0.1 + 0.2).toFixed(2), isNaN('x'), typeof undefined);
switch (r.length) { case 9: r.push('nine'); break; default: r.push(r.length); }
var s = '';
do { s += String.fromCharCode(65 + s.length); } while (s.length < 26);
r.push(s.substr(3, 5), s.indexOf('Q'), s.charCodeAt(25), s.slice(-3).toLowerCase());
