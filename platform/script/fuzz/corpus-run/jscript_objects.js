2
function Node(v) { this.v = v; this.next = null; }
Node.prototype.sum = function () { var s = 0, c = this; while (c) { s += c.v; c = c.next; } return s; };
var head = new Node(0), c = head;
for (var i = 1; i < 100; i++) { c.next = new Node(i); c = c.next; }
var text = JSON.stringify({ sum: head.sum(), list: [1, 2, 3].map(function (x) { return x * x; }) });
var back = JSON.parse(text);
var words = 'the quick brown fox'.split(' ').sort().reverse().join('-');
var m = /(\w+)-(\w+)/.exec(words);
var counter = (function () { var n = 0; return function () { return ++n; }; })();
counter(); counter();
var out = [back.sum, back.list.length, m[1], counter(), words.replace(/o/g, '0'), (255).toString(16), parseInt('ff', 16)].join('|');
