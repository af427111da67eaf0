// JavaScript on the runtime: the language, its library, the boundary with registered
// classes and events, the IDE's services and the debugger.
#include "platform/script/tests/helpers.h"

#include "platform/rtti/binding.h"
#include "platform/rtti/registration.h"
#include "platform/script/debugger.h"
#include "platform/script/frontend.h"

using namespace vmo;
using namespace vmo::script;
using namespace vmo::script::testing;

namespace {

// Runs the text in a Scripter of its own and then reads the script's answer by evaluating the
// expression R, so a script reports back by leaving a value in a global of that name. A
// ScriptError from the run or from the evaluation becomes error, line and column of the Outcome;
// an exception of another type passes through to the test.
Outcome runJs(const QString& text)
{
    Scripter s;
    s.setName(QStringLiteral("Test"));
    // This has to be EXPECT_TRUE: the ASSERT macros of GoogleTest contain a return without a
    // value, which does not compile in a function that returns an Outcome.
    EXPECT_TRUE(s.SetLanguage(QStringLiteral("JavaScript")));
    s.setScriptText(text);
    Outcome o;
    try {
        s.Run();
        // Evaluated after Run has finished, so it sees the last value given to R, and inside the
        // try, so an error raised while reading R is reported like one from the script itself.
        o.value = s.Evaluate(QStringLiteral("R"));
        // Set last: ok becomes true here only when both the run and the evaluation came through.
        o.ok = true;
    } catch (const ScriptError& e) {
        o.error = e.message();
        o.line = e.line();
        o.column = e.column();
    }
    // The Scripter is a local of this function and is destroyed on return, so callers look at the
    // value after the script that made it has gone.
    return o;
}

// The value of R as the language writes it: String(R), with strings quoted.
QString jsText(const Outcome& o)
{
    // A failed run is turned into text as well, so a table comparison shows the script's message
    // in its mismatch. It cannot be taken for a string result that reads the same, because strings
    // come out in quotes.
    if (!o.ok)
        return QStringLiteral("error: ") + o.error;
    const Variant& v = o.value;
    // The quotes tell the text "52" from a number 52. Nothing inside is escaped, so the expected
    // text for a JSON result has bare inner quotes, as in "{"b":2}" with the outer pair added
    // here.
    if (v.isString())
        return u'"' + v.rawString() + u'"';
    // The runtime holds undefined as an Empty variant and null as a Null variant. Keeping the two
    // apart here lets a table tell a function that returned nothing from one that returned null.
    if (v.isEmpty())
        return QStringLiteral("undefined");
    if (v.isNull())
        return QStringLiteral("null");
    if (v.kind() == Variant::Kind::Boolean)
        return v.rawBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Doubles are written bare, while integers fall through to show and come out with their kind,
    // so a table also pins down which kind the runtime produced: 7 / 2 is expected as 3.5, but '5'
    // * '2' as Integer:10.
    if (v.kind() == Variant::Kind::Double) {
        const double d = v.rawDouble();
        // QString::number would write nan in small letters; the tables use the language's
        // spelling. Infinities do take the Qt form below, which is why 1 / -0 is expected as -inf.
        if (std::isnan(d))
            return QStringLiteral("NaN");
        // Seventeen significant digits are enough to tell any two doubles apart. With fewer, 0.1 +
        // 0.2 would print as 0.3 and the case that expects 0.30000000000000004 could not see the
        // difference.
        return QString::number(d, 'g', 17);
    }
    return show(v);
}

// One row of a table: a complete script and the text that jsText must give for the R it leaves
// behind.
struct JsCase {
    // Printed when the row fails; it plays no part in the comparison.
    const char* name;
    const char* script; // sets R
    // Compared exactly with jsText's output, so it includes the quotes around a string and the
    // Integer: in front of an integer.
    const char* expected;
};

// Taking the array by reference lets the compiler deduce N, so a table needs neither a count nor
// an end marker. Rows run in order, each through runJs with a new Scripter, so globals set by one
// row are not there for the next.
template <size_t N>
void checkJs(const JsCase (&cases)[N])
{
    for (const JsCase& c : cases) {
        // The tables are UTF-8 and some hold Cyrillic text, both in strings and in the expected
        // results, so the decoding is spelled out here and undone by toStdString below.
        const Outcome o = runJs(QString::fromUtf8(c.script));
        // EXPECT_EQ lets the remaining rows run after a mismatch. The line number in the message
        // is of use when the script ended in an error; runJs fills it in nowhere else.
        EXPECT_EQ(jsText(o).toStdString(), c.expected) << c.name << " (line " << o.line << ")";
    }
}

// Checks conversions between types and, with them, where arithmetic on 32-bit integers has to give
// way to doubles. A result that fits stays an Integer, as true + 1 does; 2147483647 + 1 has to
// come out as the double 2147483648 instead of wrapping round.
TEST(JavaScript, CoercionsFollowTheLanguage)
{
    // The row with operators of operators feeds seven triples to one function, so the same code
    // meets integers, text and fractions in turn. For 0, -5, 0 the product minus c is -0, which
    // join writes as plain 0; the next item, 1 / m < 0, is true and is what shows the sign. For 7,
    // '1', 2 the sum is the text 71, whose remainder by 2 is 1, while 7 * '1' - 2 is 5.
    const JsCase cases[] = {
        { "text times text", "var R = '5' * '2';", "Integer:10" },
        { "text plus number", "var R = '5' + 2;", "\"52\"" },
        { "number plus text", "var R = 1 + 2 + '3';", "\"33\"" },
        { "null equals undefined", "var R = null == undefined;", "true" },
        { "null is not 0", "var R = null == 0;", "false" },
        { "NaN is not itself", "var R = NaN !== NaN;", "true" },
        { "array plus object", "var R = [] + {};", "\"[object Object]\"" },
        { "array to text", "var R = [1, [2, 3]] + '';", "\"1,2,3\"" },
        { "empty text equals 0", "var R = 0 == '';", "true" },
        { "'0' equals false", "var R = '0' == false;", "true" },
        { "empty array equals false", "var R = [] == false;", "true" },
        { "strict equality of types", "var R = 1 === '1';", "false" },
        { "typeof null", "var R = typeof null;", "\"object\"" },
        { "typeof a function", "var R = typeof function () {};", "\"function\"" },
        { "typeof an undeclared name", "var R = typeof nothingHere;", "\"undefined\"" },
        { "binary fractions", "var R = 0.1 + 0.2;", "0.30000000000000004" },
        { "unary plus on text", "var R = 'b' + 'a' + +'a' + 'a';", "\"baNaNa\"" },
        { "true plus one", "var R = true + 1;", "Integer:2" },
        { "undefined plus one", "var R = undefined + 1;", "NaN" },
        { "text comparison", "var R = 'abc' < 'abd';", "true" },
        { "text against number compares numbers", "var R = '10' > 9;", "true" },
        { "number to text, exponent", "var R = 1e21 + '';", "\"1e+21\"" },
        { "small number to text", "var R = String(0.000001) + ' ' + String(1e-7);", "\"0.000001 1e-7\"" },
        { "operators of operators: overflow, -0, text and fractions leave the Integer path",
          "function n(a, b, c) { var m = (a * b) - c; return [(a + b) % c, m, 1 / m < 0, ((a - b) * c) % 7, (a + b) + c, (a % b) * c].join(' '); }\n"
          "var e = [[2147483647, 1, 10], [-3, 3, 5], [0, -5, 0], [7, '1', 2], [1.5, 2, 3], [-7, 2, 3], [65536, 65536, 1]];\n"
          "var R = e.map(function (t) { return n(t[0], t[1], t[2]); }).join('|');",
          "\"8 2147483637 false 0 2147483658 0|0 -14 true -2 5 0|NaN 0 true 0 -5 0|1 5 false 5 712 0|0.5 0 false -1.5 6.5 4.5|"
          "-2 -17 true -6 -2 -3|0 4294967295 false 0 131073 0\"" },
        { "integers to text", "var s = '', R = String(-2147483647 - 1) + ' ' + (0 + '') + ' ' + [-5, 12];\ns += -12; s += 40;\nR += ' ' + s;",
          "\"-2147483648 0 -5,12 -1240\"" },
        { "integer overflow widens", "var R = 2147483647 + 1;", "2147483648" },
        { "division gives a fraction", "var R = 7 / 2;", "3.5" },
        { "negative zero", "var R = 1 / (-0 * 1);", "-inf" },
        { "remainder keeps the sign", "var R = -7 % 3;", "Integer:-1" },
        { "bit operations", "var R = (5 & 3) + (5 | 3) * 10 + (-1 >>> 28) * 100;", "Integer:1571" },
        { "radix text", "var R = (255).toString(16) + (0.5).toString(2);", "\"ff0.1\"" },
        { "toFixed rounds and keeps the sign", "var R = (1.005).toFixed(2) + (2.5).toFixed(0) + (-0.001).toFixed(2);", "\"1.003-0.00\"" },
        { "parseInt and parseFloat", "var R = parseInt('42px') + parseInt('0x1F') + parseFloat('3.5e1abc');", "Integer:108" },
        { "isNaN and isFinite", "var R = isNaN('abc') && !isFinite(1/0) && isFinite('12');", "true" },
        { "Number of text", "var R = Number('  12  ') + Number('') + (isNaN(Number('12a')) ? 1000 : 0);", "Integer:1012" },
    };
    // Several rows join independent checks into one number with weights, so a wrong part can be
    // read from the result: for the bit operations 1 + 7 * 10 + 15 * 100 gives 1571, and for
    // Number of text 12 + 0 + 1000 gives 1012.
    checkJs(cases);
}

// Covers statements and the operators that assign, with loops written so that a counter passes the
// end of the 32-bit range or changes its type half way. A loop that assumed its counter stays an
// integer would give a different text here or would not end.
TEST(JavaScript, StatementsAndOperators)
{
    // In the last row i <= 2147483647 holds for three passes from 2147483645 and stops because i++
    // then yields 2147483648; a counter that wrapped to a negative number would keep the condition
    // true for good. Setting i to 7.5 in the body gives 7.5, 8.5 and 9.5, and setting it to the
    // text '0' makes i-- yield -1, which ends that loop after 3 and 2.
    const JsCase cases[] = {
        { "automatic semicolons", "var a = 1\nvar b = 2\nvar R = a\n+ b", "Integer:3" },
        { "return on its own line returns nothing", "function f() {\n  return\n  42;\n}\nvar R = f();", "undefined" },
        { "for, while, do-while", "var R = 0;\nfor (var i = 0; i < 5; i++) R += i;\nwhile (R < 100) R *= 2;\ndo { R-- } while (R > 150);", "Integer:150" },
        { "labeled break and continue",
          "var R = '';\nouter: for (var i = 0; i < 4; i++) {\n  for (var j = 0; j < 4; j++) {\n    if (j == 2) continue outer;\n    if (i == 3) break outer;\n    R += i + '' + j + ' ';\n  }\n}",
          "\"00 01 10 11 20 21 \"" },
        { "switch compares strictly and falls through",
          "function k(x) { var s = ''; switch (x) { case 1: s += 'one'; case '1': s += 'text'; break; default: s += 'other'; } return s; }\n"
          "var R = k(1) + '|' + k('1') + '|' + k(true);",
          "\"onetext|text|other\"" },
        { "for-in over an object and an array",
          "var o = {a: 1, b: 2}; o.c = 3; var R = '';\nfor (var k in o) R += k + o[k];\nfor (var i in [7, 8]) R += i;", "\"a1b2c301\"" },
        { "in, delete, void, comma",
          "var o = {x: 1, y: 2}; delete o.x;\nvar R = ('x' in o) + ',' + ('y' in o) + ',' + (void 0) + ',' + (1, 2, 3);", "\"false,true,undefined,3\"" },
        { "conditional and logical operators give operands", "var R = (0 || 'a') + (1 && 'b') + (null ? 'x' : 'y');", "\"aby\"" },
        { "compound assignment on members", "var o = {n: 1, s: 'a'}; o.n += 4; o.n *= 3; o['s'] += 'b'; o.n++; var R = o.n + o.s;", "\"16ab\"" },
        { "array length is writable", "var a = [1, 2, 3, 4]; a.length = 2; a[5] = 6; var R = a.length + ':' + a.join('-');", "\"6:1-2----6\"" },
        { "arguments and missing parameters", "function f(a, b) { return arguments.length + ':' + a + ':' + b; }\nvar R = f(1);", "\"1:1:undefined\"" },
        { "named function expression sees itself",
          "var fact = function f(n) { return n < 2 ? 1 : n * f(n - 1); };\nvar R = fact(10);", "Integer:3628800" },
        { "function declarations are hoisted", "var R = twice(4);\nfunction twice(x) { return x * 2; }", "Integer:8" },
        { "var is hoisted within a function", "function f() { x = 5; var x; return typeof x; }\nvar R = f() + typeof x;", "\"numberundefined\"" },
        { "undeclared assignment makes a global", "function f() { made = 7; }\nf();\nvar R = made;", "Integer:7" },
        { "++ and -- as loop bodies and updates leave the Integer range and convert text",
          "function f() { var i = 2147483645, j = -2147483646, s = '5', n = 0;\n"
          "  while (n < 3) { n++; i++; }\n  for (n = 0; n < 3; n++) j--;\n  for (; s < 8; s++) ;\n  return i + ' ' + j + ' ' + s + ' ' + typeof s; }\n"
          "var k = 2147483646, R = f();\nfor (var m = 0; m < 2; k++) m++;\nR += ' ' + k;",
          "\"2147483648 -2147483649 8 number 2147483648\"" },
        { "a counter compared with a constant follows the body's changes to it",
          "var R = '', i, n = 0;\nfor (i = 2147483645; i <= 2147483647; i++) n++;\nR += n + ' ' + i;\n"
          "for (i = 0; i < 10; i++) { if (i == 2) i = 7.5; R += ' ' + i; }\n"
          "for (i = 3; i >= 1; i--) { R += ' ' + i; if (i == 2) i = '0'; }\n"
          "for (i = 5; i > 2; i--) R += ' ' + i;\nfunction f() { var c = 0, k; for (k = 0; k < 4; k++) c += k; return c; }\nR += ' ' + f();",
          "\"3 2147483648 0 1 7.5 8.5 9.5 3 2 5 4 3 6\"" },
    };
    // The row with the three loops traces as 0 + 1 + 2 + 3 + 4 = 10, doubled while below 100 to
    // 20, 40, 80 and 160, then decremented while above 150, which leaves Integer:150.
    checkJs(cases);
}

// A closure holds the variable and not the value it had when the function was made. The three
// functions pushed in the first row share one i, which is 3 once the loop ends, so their sum is 9;
// passing i through a function call gives each its own j and the text 012.
TEST(JavaScript, ClosuresCaptureVariablesByTheLanguagesRules)
{
    // In the row with three levels, v starts at 1 and each call of inner adds 10. The first f()
    // makes it 11; in v + f() the left side is read as 11 before the second call makes it 21, so
    // the result is 32. Reading v after the call would give 42.
    const JsCase cases[] = {
        { "a loop variable is one variable of the function",
          "var fs = [];\nfor (var i = 0; i < 3; i++) fs.push(function () { return i; });\nvar R = fs[0]() + fs[1]() + fs[2]();", "Integer:9" },
        { "a new function scope per pass keeps each value",
          "var fs = [];\nfor (var i = 0; i < 3; i++) fs.push((function (j) { return function () { return j; }; })(i));\n"
          "var R = '' + fs[0]() + fs[1]() + fs[2]();",
          "\"012\"" },
        { "counters keep their own state",
          "function counter() { var n = 0; return function () { return ++n; }; }\nvar a = counter(), b = counter();\na(); a();\nvar R = a() * 10 + b();",
          "Integer:31" },
        { "three levels share one variable",
          "function outer() { var v = 1; function mid() { function inner() { v += 10; return v; } return inner; } var f = mid(); f(); return v + f(); }\n"
          "var R = outer();",
          "Integer:32" },
        { "a captured parameter",
          "function adder(x) { return function (y) { x += y; return x; }; }\nvar add = adder(5); add(1);\nvar R = add(2);", "Integer:8" },
        { "closures outlive their call", "function make() { var s = 'kept'; return { get: function () { return s; } }; }\nvar R = make().get();",
          "\"kept\"" },
    };
    checkJs(cases);
}

// Covers property lookup along the prototype chain and what this refers to in each form of call. A
// function called without an object gets undefined as this, and not the global object, which is
// what the detached call in the table relies on to answer none.
TEST(JavaScript, PrototypesThisAndInstanceof)
{
    // Replacing Dog.prototype with a new object drops the constructor property that came with the
    // function, so the script puts it back. speak is then found two steps up the chain, which is
    // why hasOwnProperty('speak') is false while the call works. The row for call, apply and bind
    // adds 103, 107 and 111 to reach 321.
    const JsCase cases[] = {
        { "constructor and prototype methods",
          "function Point(x, y) { this.x = x; this.y = y; }\nPoint.prototype.len2 = function () { return this.x * this.x + this.y * this.y; };\n"
          "var p = new Point(3, 4);\nvar R = p.len2() + ':' + (p instanceof Point) + ':' + (p.constructor === Point);",
          "\"25:true:true\"" },
        { "a chain of prototypes",
          "function Animal(n) { this.name = n; }\nAnimal.prototype.speak = function () { return this.name + ' makes a sound'; };\n"
          "function Dog(n) { Animal.call(this, n); }\nDog.prototype = Object.create(Animal.prototype);\nDog.prototype.constructor = Dog;\n"
          "Dog.prototype.bark = function () { return this.name + ' barks'; };\nvar d = new Dog('Rex');\n"
          "var R = [d.speak(), d.bark(), d instanceof Dog, d instanceof Animal, d instanceof Object, d.hasOwnProperty('speak')].join('|');",
          "\"Rex makes a sound|Rex barks|true|true|true|false\"" },
        { "shadowing and deleting an own property",
          "function T() {}\nT.prototype.v = 'proto';\nvar t = new T(); t.v = 'own';\nvar R = t.v; delete t.v; R += ',' + t.v;", "\"own,proto\"" },
        { "a constructor returning an object",
          "function F() { this.a = 1; return {b: 2}; }\nvar R = JSON.stringify(new F());", "\"{\"b\":2}\"" },
        { "this in a method, a detached call and a callback",
          "var o = {n: 'o', who: function () { return this === undefined ? 'none' : this.n; }};\nvar f = o.who;\n"
          "var R = o.who() + ',' + f() + ',' + [1].map(function () { return this.n; }, {n: 'arg'})[0];",
          "\"o,none,arg\"" },
        { "call, apply and bind",
          "function sum(a, b) { return this.base + a + b; }\nvar ctx = {base: 100};\n"
          "var R = sum.call(ctx, 1, 2) + sum.apply(ctx, [3, 4]) + sum.bind(ctx, 5)(6);", "Integer:321" },
        { "methods of the built-ins through the chain",
          "var R = [Object.prototype.toString.call([]), typeof Object.keys, Array.isArray([]), [] instanceof Array].join(',');",
          "\"[object Array],function,true,true\"" },
    };
    checkJs(cases);
}

// Besides the results of the library methods, the table exercises arrays that change while they
// are in use: an array passed as the arguments of its own splice, an element assigned to itself,
// and a variable overwritten with an element of the array that it alone was holding.
TEST(JavaScript, ArraysAndSorting)
{
    // Some expected numbers are sums that show nothing was lost. A random comparator may leave any
    // order, but 200 elements adding up to 19900 are still there. For 5000 texts from v0 to v4999
    // the joined length is 5000 letters plus 10 + 180 + 2700 + 16000 digits, which is 23890.
    const JsCase cases[] = {
        { "default sort is by text", "var R = [10, 9, 1, 100].sort().join();", "\"1,10,100,9\"" },
        { "sort with a comparator", "var R = [10, 9, 1, 100].sort(function (a, b) { return a - b; }).join();", "\"1,9,10,100\"" },
        { "sort is stable",
          "var a = [{k: 2, v: 'a'}, {k: 1, v: 'b'}, {k: 2, v: 'c'}, {k: 1, v: 'd'}, {k: 2, v: 'e'}];\n"
          "a.sort(function (x, y) { return x.k - y.k; });\nvar R = a.map(function (x) { return x.v; }).join('');",
          "\"bdace\"" },
        { "undefined sorts last", "var R = [3, undefined, 1].sort().join('-');", "\"1-3-\"" },
        { "a comparator that answers at random stays within the array",
          "var a = []; for (var i = 0; i < 200; i++) a.push(i);\na.sort(function () { return Math.random() - 0.5; });\n"
          "var R = a.length + ':' + a.reduce(function (s, x) { return s + x; }, 0);",
          "\"200:19900\"" },
        { "push, pop, shift, unshift, splice",
          "var a = [1, 2, 3]; a.push(4, 5); a.pop(); a.shift(); a.unshift(0);\nvar removed = a.splice(1, 2, 'x', 'y', 'z');\n"
          "var R = a.join() + '|' + removed.join();",
          "\"0,x,y,z,4|2,3\"" },
        { "slice, concat, reverse, indexOf",
          "var a = [1, 2, 3, 4];\nvar R = a.slice(1, -1).join() + '|' + a.concat([5], 6).join() + '|' + a.reverse().join() + '|' + a.indexOf(3) + a.lastIndexOf(9);",
          "\"2,3|1,2,3,4,5,6|4,3,2,1|1-1\"" },
        { "forEach, map, filter, reduce, some, every",
          "var a = [1, 2, 3, 4]; var s = 0; a.forEach(function (x, i) { s += x * i; });\n"
          "var R = s + '|' + a.map(function (x) { return x * x; }).filter(function (x) { return x > 4; }).join() + '|' +\n"
          "  a.reduce(function (p, x) { return p + x; }) + '|' + a.some(function (x) { return x > 3; }) + a.every(function (x) { return x > 3; });",
          "\"20|9,16|10|truefalse\"" },
        // The elements' storage moves as it grows and shrinks; what it holds stays.
        { "an array grown by index and by push keeps every element",
          "var a = [], b = [];\nfor (var i = 0; i < 5000; i++) { a[i] = 'v' + i; b.push({n: i}); }\n"
          "var R = a.length + ':' + a[0] + a[4999] + ':' + b[2500].n + ':' + (a.join('').length);",
          "\"5000:v0v4999:2500:23890\"" },
        { "inserting an array's own elements into it",
          "var a = [1, 2, 3];\na.unshift.apply(a, a); a.splice.apply(a, [2, 1].concat(a));\nvar R = a.join();",
          "\"1,2,1,2,3,1,2,3,1,2,3\"" },
        { "length cut and grown again gives holes, not the old values",
          "var a = [{}, 'x', 3, 4];\na.length = 1; a.length = 3; a[5] = 'y';\nvar R = a.length + ':' + a.join('-') + ':' + typeof a[1];",
          "\"6:[object Object]-----y:undefined\"" },
        { "elements copied in place, onto themselves, and out of the array that held them last",
          "var a = [1, 'two', {n: 3}], i = 0, j = 2;\na[i] = a[j]; a[j] = a[j]; a[1] = i; a[5] = a[4];\n"
          "var x = [[[7]]];\nx = x[0]; x = x[0]; x = x[0];\nfunction f(y) { y = y[0]; return y; }\n"
          "var R = a[0].n + ',' + a[2].n + ',' + a[1] + ',' + a.length + ',' + x + ',' + f([[8]])[0];",
          "\"3,3,0,6,7,8\"" },
        { "elements removed from the front and the back",
          "var a = []; for (var i = 0; i < 100; i++) a.push([i]);\nvar s = 0;\n"
          "while (a.length > 2) { s += a.shift()[0] + a.pop()[0]; a.splice(a.length >> 1, 1); }\nvar R = s + ':' + a.join();",
          "\"3267:33\"" },
    };
    // In the last row each pass takes one element from the front, one from the back and one from
    // the middle. The two ends add up to 99 every time, and 33 passes bring 100 elements down to
    // one, so s is 33 * 99 = 3267 and the element left over is 33.
    checkJs(cases);
}

// Positions in text count UTF-16 units. In the first row the expected ри10556JS is the letters at
// 1 and 2, then the code 1055 of П, then the length 6, then the two characters made from codes,
// all run together.
TEST(JavaScript, Strings)
{
    // The exec loop ends only because a pattern with the g flag keeps its place in lastIndex: on
    // '1a 2b 3c' the matches begin at 0, 3 and 6 and leave lastIndex at 2, 5 and 8, and the fourth
    // call gives null. Without m, $ matches at the very end alone, so /a$/ fails on text with a
    // line end after the a.
    const JsCase cases[] = {
        { "character access", "var s = 'Привет'; var R = s.charAt(1) + s[2] + s.charCodeAt(0) + s.length + String.fromCharCode(74, 83);",
          "\"ри10556JS\"" },
        { "search in text", "var s = 'abcabc'; var R = '' + s.indexOf('c') + s.indexOf('c', 3) + s.lastIndexOf('a') + s.indexOf('x');", "\"253-1\"" },
        { "substring, substr, slice",
          "var s = 'JavaScript'; var R = [s.substring(4), s.substring(4, 1), s.substr(-6, 3), s.slice(-6, -3), s.slice(2, 4)].join('|');",
          "\"Script|ava|Scr|Scr|va\"" },
        { "split", "var R = 'a,b,,c'.split(',').length + '|' + 'a1b22c'.split(/\\d+/).join('-') + '|' + 'abc'.split('').join('.') + '|' + 'x-y'.split(/(-)/).join();",
          "\"4|a-b-c|a.b.c|x,-,y\"" },
        { "replace with text, groups and specials",
          "var R = 'John Smith'.replace(/(\\w+)\\s(\\w+)/, '$2, $1') + '|' + 'a-b-c'.replace('-', '+') + '|' + 'a-b-c'.replace(/-/g, '$$') + '|' + 'xy'.replace(/y/, '[$&$`]');",
          "\"Smith, John|a+b-c|a$b$c|x[yx]\"" },
        { "replace with a function",
          "var R = 'price 10 and 20'.replace(/(\\d+)/g, function (m, d, at) { return '<' + d * 2 + '@' + at + '>'; });",
          "\"price <20@6> and <40@13>\"" },
        { "match, search, exec with lastIndex",
          "var re = /(\\d)(\\w)/g; var s = '1a 2b 3c'; var m, R = '';\nwhile ((m = re.exec(s)) !== null) R += m[2] + m.index + re.lastIndex;\n"
          "R += '|' + s.match(/\\d/g).join('') + '|' + s.search(/b/) + '|' + s.match(/(\\d)c/)[1] + '|' + ('x'.match(/y/) === null);",
          "\"a02b35c68|123|4|3|true\"" },
        { "flags and multiline anchors",
          "var R = /^b$/m.test('a\\nb\\nc') + ',' + /^b$/.test('a\\nb') + ',' + /ABC/i.test('xabcx') + ',' + /a$/.test('a\\n');",
          "\"true,false,true,false\"" },
        { "case and trim", "var R = '  Mixed Case  '.trim().toUpperCase() + 'ÄÖ'.toLowerCase();", "\"MIXED CASEäö\"" },
    };
    checkJs(cases);
}

// Covers JSON.stringify and JSON.parse in both directions, with text outside Latin and with
// escapes. The round trip also requires that writing the parsed object again gives exactly the
// first text, which depends on properties keeping the order in which they were added.
TEST(JavaScript, JsonRoundTripsKeepCyrillicText)
{
    // The reviver is called for the array as well as for its elements, so it checks for a number
    // first and hands anything else back unchanged; [1,2] becomes [10,20]. The position in the
    // SyntaxError counts from 0: in {"a": 1,} the closing brace is character 8.
    const JsCase cases[] = {
        { "round trip",
          "var o = {name: 'Товар', list: [1, 'два', true, null], nested: {price: 12.5}};\nvar t = JSON.stringify(o);\nvar back = JSON.parse(t);\n"
          "var R = t + '|' + back.name + back.list[1] + back.nested.price + (JSON.stringify(back) === t);",
          "\"{\"name\":\"Товар\",\"list\":[1,\"два\",true,null],\"nested\":{\"price\":12.5}}|Товардва12.5true\"" },
        { "escapes in and out",
          R"(var R = JSON.parse('"\\u0416\\n\\"q\\""') + '|' + JSON.stringify('tab\there\u0001');)",
          "\"Ж\n\"q\"|\"tab\\there\\u0001\"\"" },
        { "indent, functions and undefined left out",
          "var R = JSON.stringify({a: [1], f: function () {}, u: undefined}, null, 2);", "\"{\n  \"a\": [\n    1\n  ]\n}\"" },
        { "replacer and reviver",
          "var R = JSON.stringify({a: 1, b: 2}, ['b']) + JSON.stringify(JSON.parse('[1,2]', function (k, v) { return typeof v === 'number' ? v * 10 : v; }));",
          "\"{\"b\":2}[10,20]\"" },
        { "dates as ISO text", "var R = JSON.stringify({d: new Date(Date.UTC(2024, 1, 29, 12, 0, 0))});",
          "\"{\"d\":\"2024-02-29T12:00:00.000Z\"}\"" },
        { "a cycle is an error",
          "var o = {}; o.self = o; var R;\ntry { JSON.stringify(o); } catch (e) { R = e.name + ': ' + e.message; }",
          "\"TypeError: Converting circular structure to JSON\"" },
        { "bad text is a SyntaxError", "var R; try { JSON.parse('{\"a\": 1,}'); } catch (e) { R = e.name + ': ' + e.message; }",
          "\"SyntaxError: Unexpected token } in JSON at position 8\"" },
    };
    checkJs(cases);
}

// The rows either set and read local fields or stay in UTC on both sides, which keeps the
// machine's time zone out of the expected texts. Months count from 0, so 2/2 in the results is the
// second of March.
TEST(JavaScript, DatesInLocalTime)
{
    // Fields beyond their range carry over. January 31 with the month set to 1 becomes February
    // 31, which in the leap year 2024 is March 2; setHours(25, 61) on January 1 gives 2:01 on
    // January 2. ISO text with a date alone is read as UTC, while a date and time without Z is
    // read as local time, so 08:15 keeps its fields.
    const JsCase cases[] = {
        { "fields", "var d = new Date(2024, 1, 29, 13, 45, 30, 250);\nvar R = [d.getFullYear(), d.getMonth(), d.getDate(), d.getDay(), d.getHours(), d.getMinutes(), d.getSeconds(), d.getMilliseconds()].join();",
          "\"2024,1,29,4,13,45,30,250\"" },
        { "a month end carries into the next month",
          "var d = new Date(2024, 0, 31); d.setMonth(1);\nvar e = new Date(2023, 11, 31); e.setDate(e.getDate() + 1);\n"
          "var R = d.getMonth() + '/' + d.getDate() + ' ' + e.getFullYear() + '/' + e.getMonth() + '/' + e.getDate();",
          "\"2/2 2024/0/1\"" },
        { "day zero is the last day of the month before", "var d = new Date(2023, 2, 0); var R = d.getMonth() + '/' + d.getDate();", "\"1/28\"" },
        { "differences in days", "var R = (new Date(2024, 2, 1) - new Date(2024, 1, 1)) / 86400000;", "Integer:29" },
        { "ISO text in and out",
          "var R = new Date('2024-03-05T10:20:30.5Z').toISOString() + '|' + Date.parse('2024-03-05') + '|' + new Date(0).toISOString();",
          "\"2024-03-05T10:20:30.500Z|1709596800000|1970-01-01T00:00:00.000Z\"" },
        { "a local ISO time keeps its fields", "var d = new Date('2024-07-01T08:15:00'); var R = d.getHours() * 100 + d.getMinutes();", "Integer:815" },
        { "setters with several fields", "var d = new Date(2024, 0, 1); d.setHours(25, 61); var R = d.getDate() + ':' + d.getHours() + ':' + d.getMinutes();",
          "\"2:2:1\"" },
        { "an invalid date", "var d = new Date('not a date'); var R = isNaN(d.getTime()) + ' ' + d;", "\"true Invalid Date\"" },
    };
    checkJs(cases);
}

// An error has to survive each boundary on its way: thrown by a script function that library code
// called, thrown by a registered C++ function, or raised by the runtime itself. In each case the
// script's catch must receive either the thrown value or an Error with the right name and message.
TEST(JavaScript, ExceptionsCrossNativeCalls)
{
    // Functions bound from here on belong to the module jsthrow, which lets the end of the test
    // take them out of the registry by that name.
    rtti::ModuleScope scope("jsthrow");
    // The second argument is the class name that the script sees as e.name. The caught value is
    // still an instance of the script's Error, so one catch block can treat native and script
    // errors alike.
    rtti::bindProc("NativeFails", [](const QString& why) -> int { throw rtti::Error(why, QStringLiteral("EConvertError")); });
    rtti::bindProc("CallBack", [](const Variant& fn) -> Variant { return fn; });
    // In the forEach row R is 1 and then 3 when 'stop' is thrown; the third element is not
    // visited, so the text is 3stop. In the row that returns from inside try, f() gives 1 and its
    // finally sets x to 2 before the right side of the + is read, which makes 3.
    const JsCase cases[] = {
        { "thrown in a comparator, caught outside",
          "var a = [3, 1, 2]; var R;\ntry { a.sort(function () { throw new RangeError('no order'); }); } catch (e) { R = e.name + ':' + e.message + ':' + a.join(); }",
          "\"RangeError:no order:3,1,2\"" },
        { "thrown in a callback through forEach",
          "var R = 0;\ntry { [1, 2, 3].forEach(function (x) { R += x; if (x == 2) throw 'stop'; }); } catch (e) { R = R + e; }", "\"3stop\"" },
        { "a native error is caught with its message",
          "var R;\ntry { NativeFails('bad input'); } catch (e) { R = (e instanceof Error) + ':' + e.name + ':' + e.message; }", "\"true:EConvertError:bad input\"" },
        { "runtime errors are the language's kinds",
          "var R = '';\ntry { null.x; } catch (e) { R += e instanceof TypeError; }\ntry { nothing(); } catch (e) { R += ',' + e.name; }\n"
          "try { new Array(-1); } catch (e) { R += ',' + e.name; }",
          "\"true,ReferenceError,RangeError\"" },
        { "finally runs and rethrow keeps the value",
          "var log = [];\nfunction f() { try { throw {code: 7}; } finally { log.push('finally'); } }\nvar R;\n"
          "try { f(); } catch (e) { R = log.join() + e.code; }",
          "\"finally7\"" },
        { "return inside try runs finally", "var x = 0;\nfunction f() { try { return 1; } finally { x = 2; } }\nvar R = f() + x;", "Integer:3" },
        { "any value can be thrown", "var R = [];\n[1, 'a', null, true].forEach(function (v) { try { throw v; } catch (e) { R.push(e); } });\nR = R.join('/');",
          "\"1/a//true\"" },
        { "runaway recursion is an error the script can catch",
          "function down(n) { return down(n + 1) + 1; }\nvar R;\ntry { down(0); } catch (e) { R = e.name; }", "\"RangeError\"" },
    };
    checkJs(cases);
    // The registry is shared by the whole process, so without this the functions would still be
    // registered for the tests that run later.
    rtti::Registry::instance().unregisterModule(rtti::Registry::instance().moduleId("jsthrow"));
}

// Checks the position that reaches C++ through ScriptError, for text that does not parse and for
// errors while running. Lines and columns both count from 1.
TEST(JavaScript, ErrorsCarryLineAndColumn)
{
    // A row for a script that must fail. It has no name, because the script text itself serves as
    // the label in a failure message.
    struct ErrorCase {
        const char* script;
        int line;
        int column;
        const char* message;
    };
    const ErrorCase cases[] = {
        { "var a = 1;\nvar b = a +;\n", 2, 12, "Unexpected token ';'" },
        { "var s = 'open\n", 1, 9, "Unterminated string constant" },
        { "function f() {\n  if (x) {\n}\n", 4, 1, "Unexpected end of input" },
        { "var a = 1\nvar b = 2 3;", 2, 11, "Unexpected number" },
        { "break;", 1, 1, "Illegal break statement" },
        { "return 1;", 1, 1, "Illegal return statement" },
        { "x: while (1) { continue y; }", 1, 16, "Undefined label 'y'" },
        { "let a = 1;", 1, 1, "'let' is not supported; use var and function" },
        { "var r = /a(/;", 1, 9, "Invalid regular expression: /a(/: missing closing parenthesis" },
        { "var a;\n\n  a.b.c = 1;", 3, 3, "Cannot read property 'b' of undefined" },
        { "function f() {\n  throw new Error('boom');\n}\nf();", 2, 3, "boom" },
        { "throw 42;", 1, 1, "Uncaught 42" },
        { "throw undefined;", 1, 1, "Uncaught undefined" },
        { "var o = {};\no.missing();", 2, 1, "missing is not a function" },
        { "undeclared + 1;", 1, 1, "undeclared is not defined" },
        { "function down() { down(); }\ndown();", 1, 19, "Stack overflow" },
    };
    for (const ErrorCase& c : cases) {
        const Outcome o = runJs(QString::fromUtf8(c.script));
        // Checked apart from the message, so a script that wrongly succeeds is named as such and
        // does not show up merely as an empty error text.
        EXPECT_FALSE(o.ok) << c.script;
        EXPECT_EQ(o.error.toStdString(), c.message) << c.script;
        EXPECT_EQ(o.line, c.line) << c.script;
        EXPECT_EQ(o.column, c.column) << c.script;
    }
}

// undefined and null are values like any others when thrown. If the runtime used an empty value to
// mean that nothing was thrown, throw undefined would be lost, above all after a finally block
// that has to raise the pending value again.
TEST(JavaScript, ThrownValuesAreCaughtAsThemselves)
{
    // The last row compares with ===, which for objects holds for the same object alone, so a copy
    // made on the way to the catch would give false.
    const JsCase cases[] = {
        { "undefined", "var R; try { throw undefined; } catch (e) { R = (e === undefined) + ':' + typeof e; }", "\"true:undefined\"" },
        { "undefined through finally and a function",
          "function f() { try { throw void 0; } finally { } }\nvar R; try { f(); } catch (e) { R = e === undefined; }", "true" },
        { "null", "var R; try { throw null; } catch (e) { R = e === null; }", "true" },
        { "an object is the same object", "var o = {}; var R; try { throw o; } catch (e) { R = e === o; }", "true" },
    };
    checkJs(cases);
}

// The name in catch (e) is a variable of that block, created anew for each exception caught, and
// it hides a variable of the same name outside. The cases come both inside functions and at the
// top level, since variables of the two live in different places.
TEST(JavaScript, CatchParameterBelongsToItsBlock)
{
    // In the row with set and get, the block's var e = e * 10 writes to the catch parameter,
    // giving 0 in the first pass and 10 in the second, while the global e that var declares stays
    // undefined. set(7) on the first pass's object changes that pass's parameter alone, hence
    // 7,10,undefined.
    const JsCase cases[] = {
        { "a function's own variable of the same name stays",
          "function f() { var e = 1; try { throw 2; } catch (e) { e = 3; } return e; }\nvar R = f();", "Integer:1" },
        { "nothing is left in the global scope", "try { throw 1; } catch (zz) { }\nvar R = typeof zz;", "\"undefined\"" },
        { "a global of the same name stays", "var e = 'global';\ntry { throw 'caught'; } catch (e) { e = 'changed'; }\nvar R = e;", "\"global\"" },
        { "closures made in the block keep each catch's value",
          "function f() {\n  var fs = [];\n  for (var i = 0; i < 3; i++) {\n    try { throw i; } catch (e) { fs.push(function () { return e; }); }\n  }\n"
          "  return '' + fs[0]() + fs[1]() + fs[2]();\n}\nvar R = f();",
          "\"012\"" },
        { "a closure at the top level",
          "var g;\ntry { throw 'kept'; } catch (e) { g = function () { return e; }; }\nvar R = g() + ',' + typeof e;", "\"kept,undefined\"" },
        { "a nested catch of the same name hides the outer one",
          "var R;\ntry { throw 1; } catch (e) { try { throw 2; } catch (e) { } R = e; }", "Integer:1" },
        { "a parameter of a nested function hides it",
          "var R;\ntry { throw 1; } catch (e) { R = (function (e) { return e; })(5) + e; }", "Integer:6" },
        { "var in the block: declared for the function, its value goes to the catch parameter",
          "function f() { try { throw 1; } catch (e) { var e = 2; var inside = e; } return inside + ',' + e; }\nvar R = f();",
          "\"2,undefined\"" },
        { "the parameter is found by code called from the block",
          "function f() { try { throw 'x'; } catch (err) { return [1].map(function () { return err; })[0]; } }\nvar R = f();", "\"x\"" },
        { "closures made in a catch block at the top level keep each catch's value",
          "var fs = [];\nfor (var i = 0; i < 3; i++) {\n  try { throw i; } catch (e) { fs.push(function () { return e; }); }\n}\n"
          "var R = '' + fs[0]() + fs[1]() + fs[2]() + typeof e;",
          "\"012undefined\"" },
        { "at the top level: a closure's writes, a var in the block and a nested function share one pass's parameter",
          "var fs = [];\nfor (var i = 0; i < 2; i++) {\n  try { throw i; } catch (e) {\n    var e = e * 10;\n"
          "    fs.push({ set: function (v) { e = v; }, get: function () { return (function () { return e; })(); } });\n  }\n}\n"
          "fs[0].set(7);\nvar R = fs[0].get() + ',' + fs[1].get() + ',' + typeof e;",
          "\"7,10,undefined\"" },
        { "a function declared in the block sees the parameter, in a function and at the top level",
          "function f() { try { throw 'x'; } catch (e) { function g() { return e; } return g(); } }\n"
          "var R;\ntry { throw 'y'; } catch (e) { function h() { return e; } R = f() + h(); }",
          "\"xy\"" },
    };
    checkJs(cases);
    // Nor is a catch parameter of the top level a member of the running script.
    Scripter s;
    // A Scripter is used directly here because runJs keeps its own to itself, and this check needs
    // the running script while it is alive.
    ASSERT_TRUE(s.SetLanguage(QStringLiteral("JavaScript")));
    s.setScriptText(QStringLiteral("var kept = 1;\ntry { throw 1; } catch (zz) { }\n"));
    s.Run();
    QStringList names;
    // Goes through the list of members that the running script offers to other code. kept must be
    // on it, as a global variable, and zz must not.
    for (const rtti::MemberDescription& m : rtti::dispatchOf(s.GetScriptRun())->members())
        names << m.name;
    EXPECT_EQ(names.join(u','), QStringLiteral("kept"));
}

// Deleting gives false for a property that is not configurable and leaves it in place; otherwise
// it gives true, even if there was no such property. Rows that remove or replace parts of Math
// rely on each script having built-ins of its own, or they would disturb the rows after them.
TEST(JavaScript, DeleteLeavesPropertiesThatAreNotConfigurable)
{
    // A flag missing from a property descriptor counts as false. That is why b, defined with a
    // value alone, does not appear in Object.keys, and why delete o.a gives false after
    // Object.create. Deleting an array element leaves a hole and keeps the length: the row shows
    // an empty place for a[0], followed by the length 2.
    const JsCase cases[] = {
        { "Math.PI", "var R = (delete Math.PI) + ',' + (Math.PI > 3);", "\"false,true\"" },
        { "a method of the built-ins can go", "var R = (delete Math.round) + ',' + typeof Math.round;", "\"true,undefined\"" },
        { "defined not configurable",
          "var o = {}; Object.defineProperty(o, 'x', {value: 1, enumerable: true});\no.x = 2;\nvar R = (delete o.x) + ',' + o.x + ',' + Object.keys(o);",
          "\"false,2,x\"" },
        { "defined configurable", "var o = {}; Object.defineProperty(o, 'x', {value: 1, configurable: true});\nvar R = (delete o.x) + ',' + o.x;",
          "\"true,undefined\"" },
        { "defined without enumerable is not listed", "var o = {a: 1}; Object.defineProperty(o, 'b', {value: 2});\nvar R = Object.keys(o).join() + o.b;",
          "\"a2\"" },
        { "redefining one that is not configurable",
          "var o = {}; Object.defineProperty(o, 'x', {value: 1});\nvar R; try { Object.defineProperty(o, 'x', {value: 1, configurable: true}); } catch (e) { R = e.name + ': ' + e.message; }",
          "\"TypeError: Cannot redefine property: x\"" },
        { "Object.create with descriptors",
          "var o = Object.create(null, {a: {value: 1, enumerable: true}, b: {value: 2}});\nvar R = Object.keys(o).join() + (delete o.a) + o.b;",
          "\"afalse2\"" },
        { "lengths, prototypes and constants",
          "function f(a) {}\nvar R = [delete [1, 2].length, delete 'abc'.length, delete 'abc'[0], delete f.length, delete f.prototype, delete Object.prototype,\n"
          "  delete Number.MAX_VALUE, delete /a/g.lastIndex, delete new String('ab')[1]].join();",
          "\"false,false,false,false,false,false,false,false,false\"" },
        { "ordinary properties and elements", "var o = {a: 1}, a = [1, 2];\nvar R = [delete o.a, 'a' in o, delete a[0], a[0], a.length, delete o.none].join();",
          "\"true,false,true,,2,true\"" },
        { "an assignment keeps a built-in method out of for-in",
          "Math.round = function (x) { return 0; };\nvar R = ''; for (var k in Math) R += k;\nR += Math.round(2.6);", "\"0\"" },
    };
    checkJs(cases);
}

// Collects edges of the library where a plain call to a C++ formatting or decoding function would
// give a different answer: the shape of exponents, the sign of values that round to zero, and
// escapes that are not valid UTF-8.
TEST(JavaScript, LibraryNumbersTextsDatesAndAddresses)
{
    // toFixed keeps the minus of -0.0001, which rounds to -0.00, but writes -0 itself without one.
    // 5e-324 prints as 4.9e-324 with one decimal, since the double nearest to it is about
    // 4.94e-324. A bound function's length is the original's less the bound arguments and stops at
    // 0: 3, 2 and then 0 for four arguments.
    const JsCase cases[] = {
        { "toExponential",
          "var R = [(123456).toExponential(2), (0.00015).toExponential(), (0).toExponential(2), (255).toExponential(), (-1.5).toExponential(0),\n"
          "  (1e21).toExponential(), (5e-324).toExponential(1), NaN.toExponential(2), (-Infinity).toExponential()].join(' ');",
          "\"1.23e+5 1.5e-4 0.00e+0 2.55e+2 -2e+0 1e+21 4.9e-324 NaN -Infinity\"" },
        { "toExponential out of range", "var R; try { (1).toExponential(21); } catch (e) { R = e.name; }", "\"RangeError\"" },
        { "toFixed keeps the sign of a negative number", "var R = (-0.0001).toFixed(2) + ' ' + (-0).toFixed(2) + ' ' + (-1.005).toFixed(1);",
          "\"-0.00 0.00 -1.0\"" },
        { "a bound function's length",
          "function f(a, b, c) {}\nvar R = [f.bind(null).length, f.bind(null, 1).length, f.bind(null, 1, 2, 3, 4).length, Math.max.bind(null, 1).length].join();",
          "\"3,2,0,1\"" },
        { "flags of a regular expression in order", "var R = String(/x/ig) + new RegExp('a', 'mgi') + /y/m.toString();", "\"/x/gi/a/gim/y/m\"" },
        { "Date.UTC with a field that is no number",
          "var R = [Date.UTC(2024, NaN, 1), Date.UTC(2024, 1, Infinity), Date.UTC(2024, 1, 29), new Date(2024, NaN).getTime()].join();",
          "\"NaN,NaN,1709164800000,NaN\"" },
        { "decoding addresses",
          "var R = decodeURIComponent('%D0%96%20x%2F') + '|' + decodeURI('%3B%2F%D0%96%25') + '|' + decodeURIComponent('%F0%9F%98%80').length;",
          "\"Ж x/|%3B%2FЖ%|2\"" },
        { "broken escapes are URIError",
          "var R = ['%', '%4', '%zz', '%E0%A4%A', '%C0%80', '%ED%A0%80', '%80', '%F4%90%80%80', '%E0%A4%41'].map(function (t) {\n"
          "  try { decodeURIComponent(t); return 'decoded'; } catch (e) { return e.name; }\n}).join();",
          "\"URIError,URIError,URIError,URIError,URIError,URIError,URIError,URIError,URIError\"" },
        { "a lone surrogate cannot be encoded",
          "var R = ['\\uD800', 'a\\uDC00', '\\uD83D\\uDE00'].map(function (t) {\n"
          "  try { return encodeURIComponent(t); } catch (e) { return e.name; }\n}).join();",
          "\"URIError,URIError,%F0%9F%98%80\"" },
    };
    // decodeURI leaves escapes of reserved characters such as %3B and %2F as they are, while
    // decodeURIComponent decodes them. The URIError rows include sequences cut short, overlong
    // forms, encoded surrogates and a code above U+10FFFF. A surrogate pair does encode, as four
    // bytes; half of one does not.
    checkJs(cases);
}

// Numbers far outside the integer range reach places that need an index, a key or a date.
// Converting such a double to an integer directly is undefined behaviour in C++, so these values
// have to be limited or rejected while they are still doubles.
TEST(JavaScript, HugeNumbersAsIndicesKeysAndDates)
{
    // A search from 1e300 starts beyond the end and one from -1e300 at the front, so
    // lastIndexOf(2, 1e300) finds index 1 and indexOf(2, 1e300) gives -1. A start of -1 counts
    // from the end and means index 2 here. For dates, 8.64e15 milliseconds is the last valid time,
    // which Date.UTC(275760, 8, 13) hits exactly; one more gives NaN.
    const JsCase cases[] = {
        { "number keys of an object literal", "var o = {1e300: 'a', 0.5: 'b', 1e21: 'c', 7: 'd'};\nvar R = Object.keys(o).join() + o['1e+300'] + o[0.5];",
          "\"1e+300,0.5,1e+21,7ab\"" },
        { "lastIndex beyond any text", "var r = /a/g; r.lastIndex = 1e20;\nvar R = r.exec('aaa') + ',' + r.lastIndex + ',' + r.test('aaa');",
          "\"null,0,true\"" },
        { "indexOf and lastIndexOf from far away",
          "var a = [1, 2, 3];\nvar R = [a.lastIndexOf(2, 1e300), a.indexOf(2, -1e300), a.indexOf(2, 1e300), a.lastIndexOf(2, -1e300),\n"
          "  a.indexOf(2, -Infinity), a.lastIndexOf(2, Infinity), a.lastIndexOf(3, -1), a.indexOf(3, -1)].join();",
          "\"1,1,-1,-1,1,1,2,2\"" },
        { "dates beyond the range",
          "var R = [new Date(1e300, 0).getTime(), new Date(2020, 0, 1e300).getTime(), new Date(8.64e15 + 1).getTime(), Date.UTC(275760, 8, 13),\n"
          "  new Date(-1e300).getTime(), new Date(2020, 0, 1, 0, 0, 0, 1e20).getTime(), Date.UTC(-1e20, 0)].join();",
          "\"NaN,NaN,NaN,8640000000000000,NaN,NaN,NaN\"" },
    };
    // A lastIndex past the end of the text makes exec fail and puts lastIndex back to 0, so the
    // test call right after it matches again. R reads the three parts from left to right, which
    // makes that order visible as null,0,true.
    checkJs(cases);
}

TEST(JavaScript, EachScriptHasItsOwnBuiltIns)
{
    // What one script stores on the built-ins, and the functions it leaves there, are not
    // seen by the next script on the thread, whether the first still runs or not.
    const QString polyfill = QStringLiteral(
        "var had = typeof String.prototype.padStart;\n"
        "if (!String.prototype.padStart) String.prototype.padStart = function (n, c) { var s = String(this); while (s.length < n) s = c + s; return s; };\n");
    // Leaves a mark of each sort: properties deleted, a method replaced, and names added to
    // Array.prototype and Object.prototype, which objects elsewhere would inherit if the
    // prototypes were shared.
    const QString first = polyfill + QStringLiteral("delete Math.floor; delete Math.PI;\nMath.round = function () { return 'replaced'; };\n"
                                                    "Array.prototype.extra = 1; Object.prototype.leak = 2;\nvar R = had + '7'.padStart(3, '0');\n");
    // Runs the same polyfill and then reads back whatever the first script touched.
    const QString second = polyfill + QStringLiteral("var R = [had, '7'.padStart(3, '0'), Math.PI > 3, Math.floor(2.5), Math.round(2.4), [].extra, ({}).leak].join();\n");
    // had is the text undefined, so the first script's padStart was not found and the second had
    // to add its own. Math is whole again, and the two leaked names are undefined, which join
    // writes as nothing: hence the two commas at the end.
    const QString expected = QStringLiteral("\"undefined,007,true,2,2,,\"");
    {
        // Kept alive for the whole block, so that the second script below runs beside it. The
        // check after the block repeats the run once this one has been destroyed.
        Scripter a;
        ASSERT_TRUE(a.SetLanguage(QStringLiteral("JavaScript")));
        a.setScriptText(first);
        a.Run();
        EXPECT_EQ(a.Evaluate(QStringLiteral("R")).toString(), QStringLiteral("undefined007"));
        EXPECT_EQ(jsText(runJs(second)), expected) << "while the first runs";
        // The first script still sees what it changed.
        EXPECT_EQ(a.Evaluate(QStringLiteral("typeof Math.floor + Math.round(1) + '7'.padStart(2, '-')")).toString(),
                  QStringLiteral("undefinedreplaced-7"));
    }
    EXPECT_EQ(jsText(runJs(second)), expected) << "after the first has gone";
}

// Each script has its own set of built-ins, so an array that crosses over was made with another
// Array.prototype than the one the receiving script knows. Its methods still have to be found, and
// Array.isArray has to recognise it.
TEST(JavaScript, CrossScriptValuesKeepTheirBuiltIns)
{
    // An array made by one script and used by another answers with its own methods.
    Scripter js;
    ASSERT_TRUE(js.SetLanguage(QStringLiteral("JavaScript")));
    js.setScriptText(QStringLiteral("function Make() { return { list: [3, 1, 2], when: new Date(2024, 0, 2) }; }\n"));
    // Run comes before the script is handed on, so that its function Make exists when the other
    // script calls it.
    js.Run();
    Scripter other;
    ASSERT_TRUE(other.SetLanguage(QStringLiteral("JavaScript")));
    other.AddItem(QStringLiteral("Js"), false, js.GetScriptRun());
    // The result is three checks in a row: the sorted list 123, the day 2 from the Date, and true,
    // which together read 1232true.
    other.setScriptText(QStringLiteral("var m = Js.Make();\nvar R = m.list.sort().join('') + m.when.getDate() + Array.isArray(m.list);\n"));
    other.Run();
    EXPECT_EQ(other.Evaluate(QStringLiteral("R")).toString(), QStringLiteral("1232true"));
}

// The nested + lets a run of n letters be divided into groups in 2^(n-1) ways, and the ! at the
// end makes all of them fail, so a search that backtracks would try them one after another. The
// limit turns this into an Error that the script can catch, with the pattern in its message.
TEST(JavaScript, CatastrophicBacktrackingRaisesInsteadOfHanging)
{
    const Outcome o = runJs(QStringLiteral("var R;\ntry { R = /^(a+)+$/.test('aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!'); } catch (e) { R = e.name + ': ' + e.message; }"));
    EXPECT_EQ(jsText(o), QStringLiteral("\"Error: The regular expression /^(a+)+$/ needs more work than allowed on this text\""));
    // The same pattern on text it matches quickly still works.
    EXPECT_EQ(jsText(runJs(QStringLiteral("var R = /^(a+)+$/.test('aaaa');"))), QStringLiteral("true"));
}

// Here the cost lies in the size of each step and not just in the number of steps, so a limit on
// steps alone would not be enough to hold the memory down.
TEST(JavaScript, ManyGroupsRaiseBeforeTheyTakeTheMemory)
{
    // Every step of a search copies the positions of all 6,500 groups: the search stops
    // at its limits (it took seconds and gigabytes) with the script error.
    const JsCase cases[] = {
        { "short text", "var p = ''; for (var i = 0; i < 6500; i++) p += '(a?)';\nvar R; try { R = new RegExp(p).test('aaaa'); } catch (e) { R = e.message; }",
          "\"The regular expression /(a?)(a?)(a?)(a?)(a?)(a?)(a?)(a?)(a?)(a?)(a?)(a?)(a?)(a?)(a?).../ needs more work than allowed on this text\"" },
        { "text as long as the groups",
          "var p = '', s = ''; for (var i = 0; i < 6500; i++) { p += '(a?)'; s += 'a'; }\nvar R; try { R = new RegExp(p + s).exec(s); } catch (e) { R = e.name; }",
          "\"Error\"" },
        { "a pattern too large to compile",
          "var p = 'a'; while (p.length < 200000) p += p;\nvar R; try { new RegExp(p); } catch (e) { R = e.name + ': ' + e.message; }",
          "\"SyntaxError: Invalid regular expression: /aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.../: regular expression is too large\"" },
        { "a few groups still match", "var R = /(a?)(b?)(c)/.exec('xabc').join('|');", "\"abc|a|b|c\"" },
    };
    // The pattern in the third row doubles until it has at least 200000 letters, which is 262144,
    // and is refused when it is compiled, so it is a SyntaxError and not the Error of a search
    // that ran too long. Messages quote just the beginning of such patterns, followed by dots.
    checkJs(cases);
}

// ---------------------------------------------------------------- the boundary with natives

class TGadget : public QObject {
    Q_OBJECT
public:
    // The owner becomes the QObject parent, so a gadget made with one is deleted together with it
    // and can be found among its children by object name.
    explicit TGadget(QObject* owner = nullptr) : QObject(owner) { }
    QString caption() const { return m_caption; }
    void setCaption(const QString& c) { m_caption = c; }
    double stamp() const { return m_stamp; }
    void setStamp(double d) { m_stamp = d; }
    int add(int a, int b) { return a + b; }
    // The kinds of what arrived; the by-reference argument is answered with them.
    void kinds(const Variant& a, const Variant& b, Variant& out) { out = QString(a.typeName()) + u'/' + b.typeName() + u'/' + out.typeName(); }
    // Raises the event and returns the answer of its handler. The handler works on an array of
    // variants, so what it assigns to the second one is how the refusal gets back here.
    bool close()
    {
        // The answer when no handler is set: closing is allowed.
        bool canClose = true;
        if (m_onCloseQuery) {
            // The arguments live in this local array, which must last until the handler has
            // returned and its answer has been read.
            Variant args[2] = { Variant(ObjectPtr(rtti::NativeObject::of(this))), Variant(canClose) };
            rtti::CallArgs a(args, 2);
            m_onCloseQuery(a);
            // Variant(canClose) holds its own copy of the flag, so the handler's change is in the
            // array and has to be fetched from there; canClose itself is still true at this point.
            canClose = args[1].toBool();
        }
        return canClose;
    }
    // Public so that the setter given to the event binding can store the handler here.
    rtti::EventHandler m_onCloseQuery;

private:
    QString m_caption;
    double m_stamp = 0;
};

// Registers the class, its event type and a few functions for as long as the object lives. Tests
// declare it before the form and the Scripter, so that these, destroyed in reverse order, are gone
// before the registrations they use.
struct GadgetBindings {
    GadgetBindings()
    {
        // Everything bound in this constructor falls under this module name, which is what the
        // destructor uses to remove it all in one call.
        rtti::ModuleScope scope("jsgadgets");
        rtti::ClassBinding<TGadget>("TGadget")
            .factory()
            .property("Caption", &TGadget::caption, &TGadget::setCaption)
            .method("Add", &TGadget::add)
            .method("Kinds", &TGadget::kinds)
            .method("Close", &TGadget::close)
            .event("OnCloseQuery", "TCloseQueryEvent", [](TGadget* g, rtti::EventHandler h) { g->m_onCloseQuery = std::move(h); });
        // The parameter list is what marks CanClose as passed by reference, through its var.
        // JavaScript has no such parameters, so a handler in that language gets an object whose
        // value member stands for the variable.
        rtti::RegisterEvent("TCloseQueryEvent", "Sender: TObject; var CanClose: Boolean");
        // QDate counts months from 1 and the language from 0, so the 5 given here is read as 4 by
        // getMonth in the script.
        rtti::bindProc("TodayAt", [](int h) { return Variant::fromDateTime(QDateTime(QDate(2024, 5, 6), QTime(h, 30))); });
        rtti::bindProc("Triple", []() { return Variant::arrayOf({ Variant(1), Variant(QStringLiteral("two")), Variant::null() }); });
        rtti::bindProc("KindOf", [](const Variant& v) { return QString(v.typeName()); });
        // Both parameters are references, so a script has to pass objects with a value member;
        // after the call these hold the exchanged values.
        rtti::bindProc("Swap", [](Variant& a, Variant& b) { std::swap(a, b); });
    }
    // The registry outlives the test, so the names have to be taken out again before another test
    // registers them.
    ~GadgetBindings() { rtti::Registry::instance().unregisterModule(rtti::Registry::instance().moduleId("jsgadgets")); }
};

// Follows values in both directions: properties and methods of C++ objects used by the script,
// objects the script creates, dates and arrays returned by native functions, and arguments that
// natives write back.
TEST(JavaScript, RegisteredClassesAndValuesCrossTheBoundary)
{
    GadgetBindings b;
    TGadget form;
    form.setObjectName(QStringLiteral("Form1"));
    // Owned by the form through its parent, so it needs no delete, and it must not outlive the
    // form.
    auto* button = new TGadget(&form);
    button->setObjectName(QStringLiteral("Button1"));
    Scripter s;
    ASSERT_TRUE(s.SetLanguage(QStringLiteral("JavaScript")));
    // Makes the form the module of the script, so its components can be used by their object
    // names, as Button1 is below without having been added as an item.
    s.SetModule(&form);
    s.AddItem(QStringLiteral("Form1"), false, rtti::VarFromObject(&form));
    s.setScriptText(QStringLiteral(
        "var R = [];\n"
        "Form1.caption = 'set in any case';\n"            // a registered name matched ignoring case
        "R.push(Form1.Caption);\n"
        "Button1.Caption = 'B';\n"                        // a component of the module form by name
        "R.push(Button1.caption + Button1.Add(2, 3));\n"
        "var g = new TGadget(null); g.Caption = 'made';\n" // new on a registered class
        "R.push(g.Caption, g instanceof TGadget);\n"
        "var d = TodayAt(9);\n"
        "R.push(d instanceof Date, d.getFullYear(), d.getMonth(), d.getHours(), d.getMinutes());\n"
        "var t = Triple();\n"
        "R.push(t.length, t[1], t[2] === null, Array.isArray(t));\n"
        "R.push(KindOf(undefined), KindOf(null), KindOf(new Date(2020, 0, 1)), KindOf(1.5));\n"
        "var x = {value: 1}, y = {value: 'b'}; Swap(x, y);\n"  // by-reference arguments of a native
        "R.push(x.value + y.value);\n"
        "var k = {value: 1.5}; g.Kinds(new Date(2020, 0, 1), [1, 2], k);\n" // a native method converts and writes back too
        "R.push(k.value, g.Add(k.value.length, 1));\n"
        "R = R.join('|');\n"));
    // A failure of this long script is reported with the full text of its error, which an
    // exception escaping the test would not give.
    try {
        s.Run();
    } catch (const ScriptError& e) {
        FAIL() << e.fullText().toStdString();
    }
    // The last number counts on the answer being written back before it is used: Date/Array
    // Variant/Double has 25 characters, and Add makes that 26. b1 is what Swap leaves of 1 and
    // 'b'.
    EXPECT_EQ(s.Evaluate(QStringLiteral("R")).toString(),
              QStringLiteral("set in any case|B5|made|true|true|2024|4|9|30|3|two|true|true|Empty|Null|Date|Double|b1|Date/Array Variant/Double|26"));
    // Read from the C++ side, to show that the assignment to caption in small letters reached the
    // registered property and did not merely create a new one in the script.
    EXPECT_EQ(form.caption(), QStringLiteral("set in any case"));
}

// The C++ object raises its event and a JavaScript function answers through the object it gets for
// the var parameter. Assigning to CanClose itself would change just the function's own parameter;
// setting its value member is what reaches the caller.
TEST(JavaScript, EventsWithByReferenceParametersGetAReferenceObject)
{
    GadgetBindings b;
    TGadget form;
    Scripter s;
    ASSERT_TRUE(s.SetLanguage(QStringLiteral("JavaScript")));
    s.setScriptText(QStringLiteral("var Calls = 0, Sender;\nfunction FormCloseQuery(sender, CanClose) {\n  Calls++;\n  Sender = sender;\n"
                                   "  CanClose.value = Calls > 1;\n}\n"));
    // The handler is bound by name before the script has run; the calls to close come after Run,
    // when the function and the counter exist.
    s.bindEvent(&form, QStringLiteral("OnCloseQuery"), QStringLiteral("FormCloseQuery"), true);
    s.Run();
    // Calls is 1 during this call, so Calls > 1 is false and closing is refused. The next call
    // makes it 2 and is allowed, which shows that each answer is the handler's own and that the
    // script keeps its globals between events.
    EXPECT_FALSE(form.close()); // the first call refuses
    EXPECT_TRUE(form.close());
    EXPECT_EQ(s.Evaluate(QStringLiteral("Calls")).toInt(), 2);
    EXPECT_TRUE(s.Evaluate(QStringLiteral("Sender === undefined ? false : Sender.Close !== undefined")).toBool());
}

// A Pascal script uses a running JavaScript one as an object: it sets a global variable, calls
// functions and passes an array.
TEST(JavaScript, ScriptsOfEitherLanguageCallEachOther)
{
    Scripter js;
    ASSERT_TRUE(js.SetLanguage(QStringLiteral("JavaScript")));
    js.setScriptText(QStringLiteral("var Total = 5;\nfunction Scale(x, by) { return x * by + Total; }\n"
                                    "function Words(list) { return list.join(' '); }\n"));
    js.Run();
    Scripter pas;
    // No language is set on this Scripter, so it runs the text in its default one. The running
    // JavaScript is given to it under the name Js.
    pas.AddItem(QStringLiteral("Js"), false, js.GetScriptRun());
    pas.setScriptText(QStringLiteral("var R;\nbegin\n  Js.Total := 10;\n  R := IntToStr(Js.Scale(3, 4)) + ' ' + Js.Words(VarArrayOf(['a', 'b']));\nend."));
    pas.Run();
    // Scale gives 3 * 4 + 10 = 22. With the Total of 5 that the script began with it would be 17,
    // so the assignment from the other language has to reach the live variable.
    EXPECT_EQ(pas.Evaluate(QStringLiteral("R")).toString(), QStringLiteral("22 a b"));
}

// ---------------------------------------------------------------- the IDE's services

TEST(JavaScript, OutlineListsTopLevelFunctions)
{
    // The expected text has one line per function: name, first and last line, a kind letter and
    // the heading without the spaces around it. A last line of 0 means that the function's closing
    // brace was not found, as for b in 3-0. Functions inside another are left out, and words or
    // braces in strings and comments do not count.
    const OutlineCase cases[] = {
        { "comments and strings hide headings and braces",
          "// function fake() {\n/* function fake2() { */\nvar s = \"function fake3() {\";\nfunction real(a) {\n  return '}';\n}",
          "real 4-6 F function real(a) {" },
        { "nested functions and methods stay inside",
          "function outer() {\n  function inner() {\n  }\n  var o = { m: function () { return 1; } };\n}\nvar handler = function (e) {\n};",
          "outer 1-5 F function outer() {\nhandler 6-7 F var handler = function (e) {" },
        { "headings are trimmed lines, CR line ends and a last line without a line end",
          "  function a() {  \r\n}\r\n\tfunction b() {",
          "a 1-2 F function a() {\nb 3-0 F function b() {" },
        { "Cyrillic names", "function Провести(сумма) {\n}", "Провести 1-2 F function Провести(сумма) {" },
        { "no functions", "var a = 1;", "" },
    };
    // The outline belongs to the language's front end and needs just the text, so no Scripter is
    // made and nothing is run.
    const Frontend* js = findLanguage(QStringLiteral("JavaScript"));
    ASSERT_NE(js, nullptr);
    for (const OutlineCase& c : cases)
        EXPECT_EQ(outlineText(js->outline(QString::fromUtf8(c.text))), QString::fromUtf8(c.expected)) << c.label;
}

// Goes through what the editor asks of a language: a syntax check, the outline, the rules for
// names, a new event handler and the code templates.
TEST(JavaScript, SyntaxCheckOutlineAndTemplates)
{
    const Frontend* js = findLanguage(QStringLiteral("JavaScript"));
    ASSERT_NE(js, nullptr);
    EXPECT_EQ(js->commentMarker(), QStringLiteral("//"));
    Scripter s;
    ASSERT_TRUE(s.SetLanguage(QStringLiteral("JavaScript")));
    s.setScriptText(QStringLiteral("function ok() {}\nfunction bad( {\n}\n"));
    int line = 0, column = 0;
    QString message;
    // The check returns false and fills in the position without running the script or throwing. In
    // function bad( { the brace stands in column 15, counted from 1.
    EXPECT_FALSE(s.CheckSyntaxEx2(line, column, message));
    EXPECT_EQ(line, 2);
    EXPECT_EQ(column, 15);
    EXPECT_EQ(message, QStringLiteral("Unexpected token '{'"));
    s.setScriptText(QStringLiteral("var x = 1;"));
    EXPECT_TRUE(s.CheckSyntaxEx2(line, column, message));

    // The text ends in a function that does not parse, since the outline has to work while someone
    // is still typing. The two complete functions before it must be listed as usual.
    const QString text = QStringLiteral("var a = 1;\nfunction First(x) {\n  if (x) { return 1; }\n}\n"
                                        "var Second = function (y) {\n  return y;\n};\nfunction Broken( {\n");
    const Outline o = js->outline(text);
    // Fatal on purpose: the checks below index into the list and would read past its end if it
    // were shorter.
    ASSERT_EQ(o.procedures.size(), 3u);
    EXPECT_EQ(o.procedures[0].name, QStringLiteral("First"));
    EXPECT_EQ(o.procedures[0].line, 2);
    EXPECT_EQ(o.procedures[0].endLine, 4);
    EXPECT_EQ(o.procedures[1].name, QStringLiteral("Second"));
    EXPECT_EQ(o.procedures[1].endLine, 7);
    EXPECT_EQ(o.procedures[2].name, QStringLiteral("Broken"));
    // Zero marks a function whose end was not found.
    EXPECT_EQ(o.procedures[2].endLine, 0);
    EXPECT_TRUE(js->procedureExists(text, QStringLiteral("Second")));
    EXPECT_FALSE(js->procedureExists(text, QStringLiteral("second"))); // names are case-sensitive

    EXPECT_TRUE(js->isIdentifier(QStringLiteral("$name_1")));
    // A reserved word is formed like a name but cannot be used as one.
    EXPECT_FALSE(js->isIdentifier(QStringLiteral("typeof")));
    EXPECT_FALSE(js->isIdentifier(QStringLiteral("1a")));

    rtti::EventTypeInfo type;
    // The declaration is in the form used for event types; the handler generated below takes the
    // names from it and leaves out var and the types.
    type.params = rtti::parseParams(QStringLiteral("Sender: TObject; var CanClose: Boolean"));
    int caret = 0;
    const QString withHandler = js->addEventHandler(QStringLiteral("var a;\n"), QStringLiteral("FormCloseQuery"), &type, &caret);
    EXPECT_EQ(withHandler, QStringLiteral("var a;\n\nfunction FormCloseQuery(Sender, CanClose) {\n  \n}\n"));
    EXPECT_EQ(caret, 4);

    const auto templates = js->templates();
    ASSERT_GE(templates.size(), 2u);
    EXPECT_EQ(templates[0].description, QStringLiteral("function declaration"));
    EXPECT_EQ(templates[0].text, QStringLiteral("function |{\n\r}"));
    EXPECT_EQ(templates[1].name, QStringLiteral("if..else"));
    EXPECT_EQ(templates[1].text, QStringLiteral("if (|)\n\relse"));
}

// Stops at a breakpoint inside a function, looks at the frames and variables there, and steps on
// until the script ends. The callback returns what to do next, so the whole session takes place
// within the one call of Run.
TEST(JavaScript, DebuggerStepsThroughAFunction)
{
    Scripter s;
    s.setName(QStringLiteral("Calc"));
    ASSERT_TRUE(s.SetLanguage(QStringLiteral("JavaScript")));
    s.setScriptText(QStringLiteral("function twice(n) {\n"   // 1
                                   "  var r = n * 2;\n"     // 2
                                   "  return r;\n"          // 3
                                   "}\n"                    // 4
                                   "var R = twice(4);\n"    // 5
                                   "R = R + 1;\n"));        // 6
    Debugger d;
    // Breakpoints go by script name, which has to be the one given to setName above.
    d.setBreakpoint(QStringLiteral("Calc"), 2);
    std::vector<int> lines;
    QString frameText, local, language;
    d.onBreak = [&](BreakContext& ctx) {
        const auto frames = ctx.frames();
        lines.push_back(frames.front().line);
        // Frames and variables are recorded at the first stop alone; the later ones serve just to
        // collect line numbers.
        if (lines.size() == 1) {
            // The second frame is the caller, still on the line of its call, so the text reads
            // twice(n) <- 5.
            frameText = frames.front().description + QStringLiteral(" <- ") + QString::number(frames.at(1).line);
            language = frames.front().language;
            const EvalResult r = ctx.evaluate(0, QStringLiteral("n * 10 + (typeof r)"));
            local = r.text();
        }
        // The limit of four stops ends the stepping should it go on for longer than expected.
        return lines.size() < 4 ? ResumeAction::StepInto : ResumeAction::Continue;
    };
    s.Run();
    EXPECT_EQ(lines, (std::vector<int> { 2, 3, 6 }) ) << "then the run ends";
    EXPECT_EQ(frameText, QStringLiteral("twice(n) <- 5"));
    EXPECT_EQ(language, QStringLiteral("JavaScript"));
    EXPECT_EQ(local, QStringLiteral("40undefined"));
    // Stopping and evaluating must not change the outcome: twice(4) is 8, plus 1.
    EXPECT_EQ(s.Evaluate(QStringLiteral("R")).toInt(), 9);
}

// Loop bodies of one statement run without the statement's own node: each pass still stops
// at a breakpoint there, with the loop's variables to evaluate.
TEST(JavaScript, DebuggerStopsInLoopBodiesOfOneStatement)
{
    Scripter s;
    s.setName(QStringLiteral("Loops"));
    ASSERT_TRUE(s.SetLanguage(QStringLiteral("JavaScript")));
    s.setScriptText(QStringLiteral("var t = 0, a = [5, 6, 7];\n"       // 1
                                   "for (var i = 0; i < 3; i++)\n"     // 2
                                   "  t = (t + a[i]) % 100;\n"         // 3
                                   "while (i > 0)\n"                   // 4
                                   "  i--;\n"                          // 5
                                   "var R = t;\n"));                   // 6
    Debugger d;
    d.setBreakpoint(QStringLiteral("Loops"), 3);
    d.setBreakpoint(QStringLiteral("Loops"), 5);
    QStringList seen;
    // Each stop notes its line and the values of i and t, and lets the script run on to the next
    // breakpoint.
    d.onBreak = [&](BreakContext& ctx) {
        seen << QString::number(ctx.frames().front().line) + u':' + ctx.evaluate(0, QStringLiteral("i + '/' + t")).text();
        return ResumeAction::Continue;
    };
    s.Run();
    // The stops come before the body runs, so t is 0, 5 and 11 in the for loop and has its final
    // 18 from then on. i is 3 after the for loop and counts down to 1 in the while loop; at 0 the
    // body is not entered again.
    EXPECT_EQ(seen.join(u' '), QStringLiteral("3:0/0 3:1/5 3:2/11 5:3/18 5:2/18 5:1/18"));
    EXPECT_EQ(s.Evaluate(QStringLiteral("R")).toInt(), 18);
}

// Operators give the same result wherever their operands live: variables of a function or
// of the script, literals, other expressions; array elements take the general path and are
// the reference. Conditions (?:) test the same way.
TEST(JavaScript, OperatorsAgreeWhereverTheirOperandsLive)
{
    const char* const ops[] = { "+", "-", "*", "%", "<", "<=", ">", ">=", "==", "!=", "===", "!==" };
    // Chosen for the places where integer shortcuts go wrong: 0 * -5 is -0, -5 % 0 is NaN,
    // 2147483647 + 1 does not fit, and -2147483648 % -1 is undefined behaviour in C++ when done on
    // 32-bit integers. The others make the operators convert text, null, undefined and true.
    const std::pair<const char*, const char*> pairs[] = {
        { "7", "3" }, { "-7", "3" }, { "7", "-3" }, { "0", "-5" }, { "-5", "0" }, { "2147483647", "1" },
        { "-2147483648", "-1" }, { "65536", "65536" }, { "1.5", "2" }, { "'3'", "4" }, { "'a'", "'b'" },
        { "null", "0" }, { "undefined", "1" }, { "true", "1" }, { "'7'", "'7'" },
    };
    // How each result is written: -0 apart from 0.
    const QString show = QStringLiteral("function show(r) { return typeof r + ':' + r + (r === 0 && 1 / r < 0 ? '-' : ''); }\n");
    for (const char* op : ops)
        for (const auto& [x, y] : pairs) {
            // %1 is the operator, %2 and %3 the literals; a and b are parameters holding the same
            // values, ga and gb globals. Writing (0, a) makes the operand an expression and no
            // longer a plain variable. The three forms with yes and no must stay last, because the
            // reference below finds them by their position.
            const QString forms[] = {
                QStringLiteral("a %1 b"), QStringLiteral("a %1 %3"), QStringLiteral("%2 %1 b"), QStringLiteral("%2 %1 %3"),
                QStringLiteral("(0, a) %1 (0, b)"), QStringLiteral("(0, a) %1 b"), QStringLiteral("a %1 (0, b)"),
                QStringLiteral("%2 %1 (0, b)"), QStringLiteral("(0, a) %1 %3"), QStringLiteral("ga %1 gb"),
                QStringLiteral("ga %1 (0, gb)"), QStringLiteral("(ga %1 gb) ? 'yes' : 'no'"),
                QStringLiteral("(a %1 b) ? 'yes' : 'no'"), QStringLiteral("((0, a) %1 (0, b)) ? 'yes' : 'no'"),
            };
            QString body;
            for (const QString& form : forms) {
                // Each marker is replaced by name because many forms lack some of them, and
                // QString::arg would then fill the wrong one. The spaces around %1 matter: they
                // keep 7 - -3 from turning into a decrement, and keep the operator % from forming
                // a new marker with the digit after it.
                const QString e = QString(form)
                                      .replace(QLatin1String("%1"), QLatin1String(op))
                                      .replace(QLatin1String("%2"), QLatin1String(x))
                                      .replace(QLatin1String("%3"), QLatin1String(y));
                body += QStringLiteral("  r.push(show(%1));\n").arg(e);
                // The same value stored into a local and a global variable by a statement.
                body += QStringLiteral("  v = %1;\n  assigned.push(show(v));\n  gv = %1;\n  assigned.push(show(gv));\n").arg(e);
            }
            // reference computes the same operation on elements of an array, once for each form.
            // Since assigned has two entries per form, entry i belongs to want[i >> 1], so 6 and 7
            // are both compared with want[3]. Differences are collected in R; if there are none, R
            // is the first reference result, such as number:10 for 7 + 3. Comparing texts also
            // lets NaN equal NaN.
            const QString script = show
                + QStringLiteral("var ga = %2, gb = %3, gv, assigned = [];\nfunction run(a, b) {\n  var r = [], v;\n%4  return r;\n}\n"
                                 "function reference(a, b) {\n  var r = [], e = [a, b];\n  for (var i = 0; i < %5; i++)\n"
                                 "    r.push(show(i >= %6 ? (e[0] %1 e[1] ? 'yes' : 'no') : e[0] %1 e[1]));\n  return r;\n}\n"
                                 "var got = run(%2, %3), want = reference(%2, %3), R = '';\n"
                                 "for (var i = 0; i < got.length; i++) if (got[i] !== want[i]) R += i + ': ' + got[i] + ' not ' + want[i] + '; ';\n"
                                 "for (var i = 0; i < assigned.length; i++) if (assigned[i] !== want[i >> 1]) R += 'stored ' + (i >> 1) + ': ' + assigned[i] + ' not ' + want[i >> 1] + '; ';\n"
                                 "if (R == '') R = want[0];\n")
                      .arg(QLatin1String(op), QLatin1String(x), QLatin1String(y), body)
                      .arg(int(std::size(forms)))
                      .arg(int(std::size(forms)) - 3);
            const Outcome o = runJs(script);
            // A script that fails here would fail in much the same way for the other pairs, so the
            // test stops and prints the generated text, which cannot be found anywhere in the
            // source.
            ASSERT_TRUE(o.ok) << o.error.toStdString() << "\n" << script.toStdString();
            // The colon shows that R holds a result written by show, and the absence of not shows
            // that no difference was recorded. Both are needed, as the text of a difference has
            // colons too.
            EXPECT_TRUE(o.value.toString().contains(u':') && !o.value.toString().contains(QLatin1String(" not ")))
                << x << ' ' << op << ' ' << y << ": " << o.value.toString().toStdString();
        }
}

// An object that refers to itself would keep its own shared count above zero for good, so the end
// of the script has to break such cycles. A weak pointer to one of the objects tells whether that
// happened.
TEST(JavaScript, ObjectCyclesAreReleasedWithTheScript)
{
    // Cycles through properties, prototypes and closures; the sanitizer tree reports what
    // stays behind when the script goes.
    std::weak_ptr<vmo::Object> probe;
    {
        Scripter s;
        ASSERT_TRUE(s.SetLanguage(QStringLiteral("JavaScript")));
        s.setScriptText(QStringLiteral("var a = {}; a.self = a;\nfunction F() { var me = this; this.get = function () { return me; }; }\n"
                                       "var f = new F(); var list = [f]; list.push(list);\nvar R = a;\n"));
        s.Run();
        // The strong pointer returned here is a temporary that ends with the statement; just the
        // weak one stays, so the test does not keep the object alive itself.
        probe = s.Evaluate(QStringLiteral("R")).toObject();
        // Makes sure that the object is still there while the script is, or else the last check
        // would pass without showing anything.
        EXPECT_FALSE(probe.expired());
    }
    // The Scripter went at the end of the block above, and a.self = a must have gone with it.
    EXPECT_TRUE(probe.expired());
}

} // namespace

#include "jscript_test.moc"
