// Recursive descent over the tokens, with automatic semicolon insertion: a statement may
// end at a line break, before "}" or at the end of the text; return, break, continue and
// throw end at a line break, and ++/-- after a line break belong to the next statement.
#include "platform/script/jscript/ast.h"
#include "platform/script/jscript/lexer.h"
#include "platform/script/jscript/runtime.h"

namespace vmo::script::js {

namespace {

// Turns the tokens of a script into a tree of Node objects, or throws at the first token it cannot
// place. Control runs from an entry method down through statements into a ladder of expression
// methods, loosest binding first, and returns to the top of the ladder for bracketed parts. The
// methods share one cursor: each construct is entered at its first token and left just past its
// last. Counters, labels and a stack of open functions describe what surrounds the cursor and
// decide whether break, continue and return are legal there. Optional parts such as a missing else
// become null children, so child positions stay fixed.
constexpr int MaxNesting = 200;

class Parser {
public:
    // Takes over the token list, which must hold at least one token and end in an End token, since
    // the loops below rely on meeting one when the text stops early.
    explicit Parser(std::vector<Token> t) : toks(std::move(t)) { }

    ProgramAst program()
    {
        ProgramAst p;
        // The top level is held as a Func too, so that function() finds a parent in funcs.back()
        // for functions declared outside any other.
        p.top = std::make_shared<Func>();
        p.top->pos = SourcePos { 1, 1 };
        funcs.push_back(p.top.get());
        while (!at().is("") && at().kind != Tok::End)
            p.top->body.push_back(statement());
        p.top->endLine = at().pos.line;
        return p;
    }

    // Parses the text as one expression, commas included. Empty text fails in primary() with
    // "Unexpected end of input".
    NodePtr expressionOnly()
    {
        auto top = std::make_shared<Func>();
        // Function expressions inside the text need an enclosing entry here, because function()
        // reads funcs.back() without checking for an empty stack.
        funcs.push_back(top.get());
        NodePtr e = expression(true);
        // Without this test, text after a complete expression would be dropped silently: "a b"
        // would yield just a. Here it fails on b.
        if (at().kind != Tok::End)
            unexpected();
        keepAlive = top;
        return e;
    }

private:
    // Bounds the recursion so that deeply nested text ends in a script error and not in a stack
    // overflow. Each recursive method holds one on its stack frame. A pair of parentheses costs
    // five levels (assignment, binary, unary, callOrMember, primary), so a top-level statement
    // wrapping x in 38 pairs reaches 1 + 5 * 39 = 196 and passes, while 39 pairs reach 201 and
    // fail.
    struct Depth {
        Parser& p;
        explicit Depth(Parser& pp) : p(pp)
        {
            // When this throws, the destructor does not run and the count stays raised. That does
            // no harm, as nothing in the parser catches the error and parsing ends.
            if (++p.depth > MaxNesting)
                p.fail(QStringLiteral("The text is nested too deeply"), p.at().pos);
        }
        ~Depth() { --p.depth; }
    };

    // The reference stays valid after take(), which moves the cursor but leaves the vector alone.
    // Callers depend on this when they keep a token reference; it still names the old token, not
    // the new current one.
    const Token& at() const { return toks[pos]; }
    // Looking past the end gives the last token again, so callers need no bounds check.
    const Token& peek(size_t n = 1) const { return toks[std::min(pos + n, toks.size() - 1)]; }
    // Returns a copy of the current token and steps on. The cursor stops at the last token, so
    // repeated calls at the end keep returning it and at() stays in range.
    Token take()
    {
        Token t = toks[pos];
        if (pos + 1 < toks.size())
            ++pos;
        return t;
    }

    // Errors raised by the parser leave through here, marked as syntax errors and carrying a
    // source position. There is no recovery, so counters and stacks are not unwound for it.
    [[noreturn]] void fail(const QString& msg, SourcePos p)
    {
        ScriptError e(msg, QStringLiteral("SyntaxError"));
        e.syntax = true;
        e.setPosition(QString(), p);
        throw e;
    }

    [[noreturn]] void unexpected()
    {
        const Token& t = at();
        switch (t.kind) {
        // For an Error token the text is itself the message, so it is passed on unwrapped.
        case Tok::Error: fail(t.text, t.pos);
        case Tok::End: fail(QStringLiteral("Unexpected end of input"), t.pos);
        case Tok::String: fail(QStringLiteral("Unexpected string"), t.pos);
        case Tok::Number: fail(QStringLiteral("Unexpected number"), t.pos);
        case Tok::Ident: fail(QStringLiteral("Unexpected identifier '%1'").arg(t.text), t.pos);
        // Reached by punctuation, keywords and regular expressions, which are quoted as written.
        default: fail(QStringLiteral("Unexpected token '%1'").arg(t.text), t.pos);
        }
    }

    void expect(const char* punct)
    {
        if (!at().is(punct))
            unexpected();
        take();
    }

    bool accept(const char* punct)
    {
        if (at().is(punct)) {
            take();
            return true;
        }
        return false;
    }

    // Ends a statement. Where a semicolon may be left out nothing is consumed, so the closing
    // brace or the next statement's first token is still there for the caller.
    void semicolon()
    {
        if (accept(";"))
            return;
        if (at().is("}") || at().kind == Tok::End || at().newlineBefore)
            return;
        unexpected();
    }

    QString identifier()
    {
        if (at().kind != Tok::Ident)
            unexpected();
        return take().text;
    }

    NodePtr node(NK k, SourcePos p) { return std::make_unique<Node>(k, p); }

    // ---- statements

    NodePtr statement()
    {
        // Statements nest through blocks, branches and loop bodies without passing through an
        // expression, so they need their own depth count.
        Depth d(*this);
        const Token& t = at();
        const SourcePos p = t.pos;
        if (t.kind == Tok::Error)
            unexpected();
        if (t.kind == Tok::Punct) {
            // A brace at the start of a statement opens a block. An object literal can therefore
            // start an expression statement only inside parentheses.
            if (t.text == QLatin1String("{"))
                return block();
            if (t.text == QLatin1String(";")) {
                take();
                return node(NK::Empty, p);
            }
        }
        if (t.kind == Tok::Keyword) {
            const QString& k = t.text;
            if (k == QLatin1String("var")) {
                NodePtr n = varDecl(true);
                semicolon();
                return n;
            }
            if (k == QLatin1String("function")) {
                take();
                auto n = node(NK::FuncDecl, p);
                // Passing false makes the name compulsory, so a statement that starts with
                // function cannot be an anonymous function expression.
                n->func = function(p, false);
                return n;
            }
            if (k == QLatin1String("if")) {
                take();
                auto n = node(NK::If, p);
                expect("(");
                n->kids.push_back(expression(true));
                expect(")");
                // A nested if reads its own else before returning, so in "if (a) if (b) x; else
                // y;" the else belongs to the test of b.
                n->kids.push_back(statement());
                if (at().isKeyword("else")) {
                    take();
                    n->kids.push_back(statement());
                } else {
                    // Keeps three children in every If node: condition, then branch, else branch
                    // or null.
                    n->kids.push_back(nullptr);
                }
                return n;
            }
            if (k == QLatin1String("while")) {
                take();
                auto n = node(NK::While, p);
                expect("(");
                n->kids.push_back(expression(true));
                expect(")");
                n->kids.push_back(loopBody());
                return n;
            }
            if (k == QLatin1String("do")) {
                take();
                auto n = node(NK::DoWhile, p);
                n->kids.push_back(loopBody());
                if (!at().isKeyword("while"))
                    unexpected();
                take();
                expect("(");
                n->kids.push_back(expression(true));
                expect(")");
                // The semicolon after the condition is optional even on the same line, so "do x();
                // while (a) y();" parses as two statements. Calling semicolon() here would reject
                // it.
                accept(";");
                return n;
            }
            if (k == QLatin1String("for"))
                return forStatement();
            if (k == QLatin1String("continue") || k == QLatin1String("break")) {
                const bool isBreak = k == QLatin1String("break");
                take();
                auto n = node(isBreak ? NK::Break : NK::Continue, p);
                if (at().kind == Tok::Ident && !at().newlineBefore)
                    n->text = take().text;
                // Only labels of statements still open within the current function are in the
                // list, so a jump to a label that has already ended fails here.
                if (!n->text.isEmpty() && !labels.contains(n->text))
                    fail(QStringLiteral("Undefined label '%1'").arg(n->text), p);
                // An unlabelled break needs a loop or a switch around it, an unlabelled continue
                // needs a loop. A switch raises breakable alone, so continue inside a switch that
                // is in no loop is rejected.
                if (n->text.isEmpty() && (isBreak ? breakable : loops) == 0)
                    fail(isBreak ? QStringLiteral("Illegal break statement") : QStringLiteral("Illegal continue statement"), p);
                semicolon();
                return n;
            }
            if (k == QLatin1String("return")) {
                // The first entry of funcs stands for the top level, so a size of 1 means no
                // function is open.
                if (funcs.size() < 2)
                    fail(QStringLiteral("Illegal return statement"), p);
                take();
                auto n = node(NK::Return, p);
                // These are the places where semicolon() would accept an end of statement. Trying
                // to read a value there would fail, or would swallow the next line.
                if (!at().is(";") && !at().is("}") && at().kind != Tok::End && !at().newlineBefore)
                    n->kids.push_back(expression(true));
                else
                    n->kids.push_back(nullptr);
                semicolon();
                return n;
            }
            if (k == QLatin1String("throw")) {
                take();
                // Unlike return, throw has no form without a value, so a line break here is an
                // error and not an early end.
                if (at().newlineBefore)
                    fail(QStringLiteral("Illegal newline after throw"), at().pos);
                auto n = node(NK::Throw, p);
                n->kids.push_back(expression(true));
                semicolon();
                return n;
            }
            if (k == QLatin1String("try"))
                return tryStatement();
            if (k == QLatin1String("switch"))
                return switchStatement();
            if (k == QLatin1String("debugger")) {
                take();
                semicolon();
                return node(NK::Debugger, p);
            }
            if (k == QLatin1String("with"))
                fail(QStringLiteral("The 'with' statement is not supported"), p);
            if (k == QLatin1String("let") || k == QLatin1String("const") || k == QLatin1String("class"))
                fail(QStringLiteral("'%1' is not supported; use var and function").arg(k), p);
        }
        // Two tokens of lookahead tell a label from an expression that starts with a name. In "a ?
        // b : c" the second token is the question mark, so it goes on to the expression case.
        if (t.kind == Tok::Ident && peek().is(":")) {
            const QString label = take().text;
            take();
            auto n = node(NK::Labeled, p);
            n->text = label;
            // The label is visible just while its statement is parsed. Removing the last entry is
            // enough because inner labels have been removed by then.
            labels.append(label);
            n->kids.push_back(statement());
            labels.removeLast();
            return n;
        }
        auto n = node(NK::ExprStmt, p);
        n->kids.push_back(expression(true));
        semicolon();
        return n;
    }

    // Parses a body with both counters raised, which makes break and continue legal in it. Loop
    // conditions are parsed outside this call.
    NodePtr loopBody()
    {
        ++loops;
        ++breakable;
        NodePtr b = statement();
        --loops;
        --breakable;
        return b;
    }

    NodePtr block()
    {
        auto n = node(NK::Block, at().pos);
        expect("{");
        while (!at().is("}")) {
            if (at().kind == Tok::End)
                unexpected();
            n->kids.push_back(statement());
        }
        take();
        return n;
    }

    // Builds one Var node with three parallel lists: names, positions and initialisers. "var a, b
    // = 2" gives names a and b, and children null and 2. The closing semicolon is left to the
    // caller, because a for header continues differently.
    NodePtr varDecl(bool allowIn)
    {
        auto n = node(NK::Var, at().pos);
        take(); // var
        do {
            const SourcePos p = at().pos;
            n->names << identifier();
            n->positions.push_back(p);
            if (accept("="))
                n->kids.push_back(assignment(allowIn));
            else
                n->kids.push_back(nullptr);
        } while (accept(","));
        return n;
    }

    // The header's form is known only after its first part: that part is parsed with "in" switched
    // off as an operator, and the token after it selects for-in or the three-part loop.
    NodePtr forStatement()
    {
        const SourcePos p = take().pos;
        expect("(");
        NodePtr init;
        if (at().isKeyword("var")) {
            init = varDecl(false);
            if (at().isKeyword("in")) {
                if (init->names.size() != 1)
                    fail(QStringLiteral("Invalid left-hand side in for-in loop"), init->pos);
                return forIn(p, std::move(init));
            }
        } else if (!at().is(";")) {
            const SourcePos ep = at().pos;
            // With true here, "k in o" would be taken as one binary expression and the loop form
            // would go unnoticed.
            NodePtr e = expression(false);
            if (at().isKeyword("in")) {
                if (e->kind != NK::Ident && e->kind != NK::Member && e->kind != NK::Index)
                    fail(QStringLiteral("Invalid left-hand side in for-in loop"), ep);
                return forIn(p, std::move(e));
            }
            // Wrapped as a statement so that the first child of a For node is null, a Var or an
            // ExprStmt.
            init = node(NK::ExprStmt, ep);
            init->kids.push_back(std::move(e));
        }
        auto n = node(NK::For, p);
        n->kids.push_back(std::move(init));
        expect(";");
        // Omitted parts become null, so the children stay initialiser, condition, step and body.
        // "for (;;) x;" has three nulls followed by the body.
        n->kids.push_back(at().is(";") ? nullptr : expression(true));
        expect(";");
        n->kids.push_back(at().is(")") ? nullptr : expression(true));
        expect(")");
        n->kids.push_back(loopBody());
        return n;
    }

    // Entered with the cursor on "in" and the target already parsed. The children are target,
    // object and body, the target being a Var node with one name or an assignable expression.
    NodePtr forIn(SourcePos p, NodePtr target)
    {
        take(); // in
        auto n = node(NK::ForIn, p);
        n->kids.push_back(std::move(target));
        n->kids.push_back(expression(true));
        expect(")");
        n->kids.push_back(loopBody());
        return n;
    }

    NodePtr tryStatement()
    {
        auto n = node(NK::Try, take().pos);
        n->kids.push_back(block());
        if (at().isKeyword("catch")) {
            take();
            expect("(");
            n->text = identifier();
            expect(")");
            n->kids.push_back(block());
        } else {
            n->kids.push_back(nullptr);
        }
        if (at().isKeyword("finally")) {
            take();
            n->kids.push_back(block());
        } else {
            n->kids.push_back(nullptr);
        }
        // Child 1 is the catch block and child 2 the finally block. Both slots are filled by now,
        // with null for an absent one, so indexing is in range.
        if (!n->kids[1] && !n->kids[2])
            fail(QStringLiteral("Missing catch or finally after try"), at().pos);
        return n;
    }

    // The first child is the tested value and the rest are Case nodes in source order. A Case
    // holds its test, or null for default, followed by its statements. The default clause keeps
    // its place among the cases, so the written order is preserved.
    NodePtr switchStatement()
    {
        auto n = node(NK::Switch, take().pos);
        expect("(");
        n->kids.push_back(expression(true));
        expect(")");
        expect("{");
        bool hasDefault = false;
        ++breakable;
        while (!at().is("}")) {
            auto c = node(NK::Case, at().pos);
            if (at().isKeyword("case")) {
                take();
                c->kids.push_back(expression(true));
            } else if (at().isKeyword("default")) {
                if (hasDefault)
                    fail(QStringLiteral("More than one default clause in switch statement"), at().pos);
                hasDefault = true;
                take();
                c->kids.push_back(nullptr);
            } else {
                unexpected();
            }
            expect(":");
            // A clause may be empty: in "case 1: case 2: x();" the first Case has just its test as
            // a child.
            while (!at().is("}") && !at().isKeyword("case") && !at().isKeyword("default")) {
                if (at().kind == Tok::End)
                    unexpected();
                c->kids.push_back(statement());
            }
            n->kids.push_back(std::move(c));
        }
        --breakable;
        take();
        return n;
    }

    // Parses from the optional name to the closing brace, the caller having consumed the function
    // keyword. The returned shared pointer owns the Func; the links to parent and children are raw
    // pointers, so they are valid only while the tree that owns those functions lives.
    std::shared_ptr<Func> function(SourcePos p, bool isExpression)
    {
        auto f = std::make_shared<Func>();
        f->pos = p;
        f->isExpression = isExpression;
        if (at().kind == Tok::Ident)
            f->name = take().text;
        else if (!isExpression)
            unexpected();
        expect("(");
        if (!at().is(")")) {
            do
                f->params << identifier();
            while (accept(","));
        }
        expect(")");
        f->parent = funcs.back();
        funcs.back()->children.push_back(f.get());
        // While the body is parsed this function is the innermost one, so functions found in it
        // link to it and return becomes legal.
        funcs.push_back(f.get());
        // Labels and loops do not reach into a function.
        const QStringList savedLabels = labels;
        const int savedLoops = loops, savedBreakable = breakable;
        // Without the reset, a break in a function written inside a loop would pass the check
        // although that loop is outside the function.
        labels.clear();
        loops = breakable = 0;
        expect("{");
        while (!at().is("}")) {
            if (at().kind == Tok::End)
                unexpected();
            f->body.push_back(statement());
        }
        f->endLine = at().pos.line;
        take();
        // Back in the enclosing function, its labels and loops apply again for the code that
        // follows.
        labels = savedLabels;
        loops = savedLoops;
        breakable = savedBreakable;
        funcs.pop_back();
        return f;
    }

    // ---- expressions

    NodePtr expression(bool allowIn)
    {
        NodePtr e = assignment(allowIn);
        if (!at().is(","))
            return e;
        // "a, b, c" becomes one Seq node with three children, not nested pairs.
        auto s = node(NK::Seq, e->pos);
        s->kids.push_back(std::move(e));
        while (accept(","))
            s->kids.push_back(assignment(allowIn));
        return s;
    }

    // Compares the whole token text, so "==" is not mistaken for "=".
    static bool isAssignOp(const Token& t)
    {
        static const char* ops[] = { "=", "+=", "-=", "*=", "/=", "%=", "<<=", ">>=", ">>>=", "&=", "|=", "^=" };
        if (t.kind != Tok::Punct)
            return false;
        for (const char* o : ops)
            if (t.text == QLatin1String(o))
                return true;
        return false;
    }

    NodePtr assignment(bool allowIn)
    {
        Depth d(*this);
        NodePtr left = conditional(allowIn);
        if (isAssignOp(at())) {
            // Parentheses leave no node of their own, so "(a) = 1" passes, while "(a, b) = 1"
            // arrives as a Seq and fails.
            if (left->kind != NK::Ident && left->kind != NK::Member && left->kind != NK::Index)
                fail(QStringLiteral("Invalid left-hand side in assignment"), left->pos);
            const Token op = take();
            auto n = node(NK::Assign, op.pos);
            n->text = op.text;
            n->kids.push_back(std::move(left));
            // The recursion groups to the right: "a = b = c" stores the result of "b = c" in a.
            n->kids.push_back(assignment(allowIn));
            return n;
        }
        return left;
    }

    NodePtr conditional(bool allowIn)
    {
        NodePtr c = binary(0, allowIn);
        if (!at().is("?"))
            return c;
        auto n = node(NK::Cond, take().pos);
        n->kids.push_back(std::move(c));
        // The middle part lies between "?" and ":", so "in" can be an operator there even in a for
        // header. The last part is open-ended and keeps the caller's setting.
        n->kids.push_back(assignment(true));
        expect(":");
        n->kids.push_back(assignment(allowIn));
        return n;
    }

    // Gives the binding strength of a binary operator, 1 to 10 with higher binding tighter, or -1
    // for a token that is none, which ends the loop in binary().
    static int precedence(const Token& t, bool allowIn)
    {
        if (t.kind == Tok::Keyword) {
            if (t.text == QLatin1String("instanceof"))
                return 7;
            if (t.text == QLatin1String("in"))
                return allowIn ? 7 : -1;
            return -1;
        }
        if (t.kind != Tok::Punct)
            return -1;
        static const struct {
            const char* op;
            int prec;
        } table[] = { { "||", 1 }, { "&&", 2 },  { "|", 3 },  { "^", 4 },  { "&", 5 },  { "==", 6 },  { "!=", 6 },
                      { "===", 6 }, { "!==", 6 }, { "<", 7 },  { ">", 7 },  { "<=", 7 }, { ">=", 7 }, { "<<", 8 },
                      { ">>", 8 },  { ">>>", 8 }, { "+", 9 },  { "-", 9 },  { "*", 10 }, { "/", 10 }, { "%", 10 } };
        for (const auto& e : table)
            if (t.text == QLatin1String(e.op))
                return e.prec;
        return -1;
    }

    // Reads operands joined by operators of at least minPrec. In "a + b * c" the plus (9) reads
    // its right side with minimum 10, which takes in the star (10), giving a + (b * c).
    NodePtr binary(int minPrec, bool allowIn)
    {
        Depth d(*this);
        NodePtr left = unary();
        for (;;) {
            const int prec = precedence(at(), allowIn);
            if (prec < 0 || prec <= minPrec - 1 || prec < minPrec)
                return left;
            const Token op = take();
            // Asking for one level more leaves operators of equal strength to this loop, which
            // groups them to the left: "a - b - c" becomes (a - b) - c.
            NodePtr right = binary(prec + 1, allowIn);
            // Logical operators get their own node kind, setting them apart from the other binary
            // operators.
            const bool logical = op.text == QLatin1String("&&") || op.text == QLatin1String("||");
            auto n = node(logical ? NK::Logical : NK::Binary, op.pos);
            n->text = op.text;
            n->kids.push_back(std::move(left));
            n->kids.push_back(std::move(right));
            left = std::move(n);
        }
    }

    NodePtr unary()
    {
        Depth d(*this);
        const Token& t = at();
        const bool punctUnary = t.kind == Tok::Punct
            && (t.text == QLatin1String("!") || t.text == QLatin1String("-") || t.text == QLatin1String("+") || t.text == QLatin1String("~"));
        const bool kwUnary = t.kind == Tok::Keyword
            && (t.text == QLatin1String("typeof") || t.text == QLatin1String("void") || t.text == QLatin1String("delete"));
        if (punctUnary || kwUnary) {
            const Token op = take();
            auto n = node(NK::Unary, op.pos);
            n->text = op.text;
            // The operand is again a unary expression, so prefixes stack, as in "!!a", and bind
            // tighter than binary operators: "-a * b" is (-a) * b.
            n->kids.push_back(unary());
            return n;
        }
        if (t.is("++") || t.is("--")) {
            const Token op = take();
            auto n = node(NK::Update, op.pos);
            n->text = op.text;
            n->prefix = true;
            NodePtr target = unary();
            // The operand may be any unary expression, so forms such as "++-a" or "++a++" parse
            // first and are turned down here.
            if (target->kind != NK::Ident && target->kind != NK::Member && target->kind != NK::Index)
                fail(QStringLiteral("Invalid left-hand side expression in prefix operation"), target->pos);
            n->kids.push_back(std::move(target));
            return n;
        }
        NodePtr e = postfix();
        return e;
    }

    NodePtr postfix()
    {
        NodePtr e = callOrMember(true);
        if ((at().is("++") || at().is("--")) && !at().newlineBefore) {
            if (e->kind != NK::Ident && e->kind != NK::Member && e->kind != NK::Index)
                fail(QStringLiteral("Invalid left-hand side expression in postfix operation"), e->pos);
            const Token op = take();
            // Takes the operand's position, while the prefix form above takes the operator's. The
            // prefix flag is set just for that form.
            auto n = node(NK::Update, e->pos);
            n->text = op.text;
            n->kids.push_back(std::move(e));
            return n;
        }
        return e;
    }

    void arguments(Node& n)
    {
        expect("(");
        if (!at().is(")")) {
            // Arguments are single assignments, as a full expression would swallow the separating
            // commas. They are appended after the callee, which is already child 0 of the node.
            do
                n.kids.push_back(assignment(true));
            while (accept(","));
        }
        expect(")");
    }

    // Folds member, index and call suffixes onto a base from left to right, so "a.b[c]" is an
    // Index whose first child is the Member a.b.
    NodePtr callOrMember(bool allowCall)
    {
        Depth d(*this);
        NodePtr e;
        if (at().isKeyword("new")) {
            const SourcePos p = take().pos;
            auto n = node(NK::New, p);
            // Calls are switched off while the constructor is read, so the parentheses go to new:
            // "new a.b(1)" constructs a.b with 1, and a later ".c" applies to the new object. "new
            // X" and "new X()" give the same tree.
            n->kids.push_back(callOrMember(false));
            if (at().is("("))
                arguments(*n);
            e = std::move(n);
        } else {
            e = primary();
        }
        for (;;) {
            if (at().is(".")) {
                take();
                // The position is that of the name after the dot. A call takes its callee's
                // position, so "a.b()" is placed at b.
                auto n = node(NK::Member, at().pos);
                // Keywords are allowed as property names after a dot, so "a.default" is a plain
                // member access.
                if (at().kind != Tok::Ident && at().kind != Tok::Keyword)
                    unexpected();
                n->text = take().text;
                n->kids.push_back(std::move(e));
                e = std::move(n);
            } else if (at().is("[")) {
                auto n = node(NK::Index, take().pos);
                n->kids.push_back(std::move(e));
                n->kids.push_back(expression(true));
                expect("]");
                e = std::move(n);
            } else if (allowCall && at().is("(")) {
                auto n = node(NK::Call, e->pos);
                n->kids.push_back(std::move(e));
                arguments(*n);
                e = std::move(n);
            } else {
                return e;
            }
        }
    }

    NodePtr primary()
    {
        Depth d(*this);
        const Token& t = at();
        const SourcePos p = t.pos;
        switch (t.kind) {
        case Tok::Ident: {
            auto n = node(NK::Ident, p);
            n->text = take().text;
            return n;
        }
        case Tok::Number: {
            auto n = node(NK::Num, p);
            n->num = take().number;
            return n;
        }
        case Tok::String: {
            auto n = node(NK::Str, p);
            n->text = take().text;
            return n;
        }
        case Tok::RegExp: {
            auto n = node(NK::Regex, p);
            const Token r = take();
            n->text = r.text;
            n->text2 = r.flags;
            return n;
        }
        case Tok::Keyword:
            if (t.text == QLatin1String("this")) {
                take();
                return node(NK::This, p);
            }
            if (t.text == QLatin1String("null")) {
                take();
                return node(NK::Null, p);
            }
            if (t.text == QLatin1String("true")) {
                take();
                return node(NK::True, p);
            }
            if (t.text == QLatin1String("false")) {
                take();
                return node(NK::False, p);
            }
            if (t.text == QLatin1String("function")) {
                take();
                auto n = node(NK::Function, p);
                n->func = function(p, true);
                return n;
            }
            unexpected();
        case Tok::Punct:
            if (t.text == QLatin1String("(")) {
                take();
                // Within parentheses "in" is an operator again, which lets a for header contain
                // "(k in o)".
                NodePtr e = expression(true);
                expect(")");
                return e;
            }
            if (t.text == QLatin1String("["))
                return arrayLiteral();
            if (t.text == QLatin1String("{"))
                return objectLiteral();
            unexpected();
        default: unexpected();
        }
    }

    NodePtr arrayLiteral()
    {
        auto n = node(NK::Array, take().pos);
        while (!at().is("]")) {
            if (at().is(",")) {
                take();
                // A comma with no element before it leaves a hole, stored as null. "[1,,2]" gives
                // 1, null, 2, while the trailing comma in "[1,]" adds nothing.
                n->kids.push_back(nullptr);
                continue;
            }
            n->kids.push_back(assignment(true));
            if (!at().is("]"))
                expect(",");
        }
        take();
        return n;
    }

    // Keeps names and values as parallel lists in source order. A repeated key is stored twice,
    // and a trailing comma is accepted.
    NodePtr objectLiteral()
    {
        auto n = node(NK::Object, take().pos);
        while (!at().is("}")) {
            const Token& k = at();
            QString key;
            if (k.kind == Tok::Ident || k.kind == Tok::Keyword || k.kind == Tok::String)
                key = k.text;
            else if (k.kind == Tok::Number)
                key = numberToString(k.number); // the key is the number as text: 1e300, 0.5, 1e21
            else
                unexpected();
            // The next token decides: in "{ get: 1 }" the word is an ordinary key, but in "{ get
            // x() {} }" it starts an accessor and gets a message of its own.
            if (k.kind == Tok::Ident && (k.text == QLatin1String("get") || k.text == QLatin1String("set")) && !peek().is(":")
                && !peek().is(",") && !peek().is("}"))
                fail(QStringLiteral("Getters and setters are not supported"), k.pos);
            take();
            expect(":");
            n->names << key;
            n->kids.push_back(assignment(true));
            if (!at().is("}"))
                expect(",");
        }
        take();
        return n;
    }

    std::vector<Token> toks;
    size_t pos = 0;
    int depth = 0;
    // Open loops in the current function; breakable below counts open switches as well, so it is
    // at least as large.
    int loops = 0;
    int breakable = 0;
    QStringList labels;
    // Open functions from the outermost to the innermost, not owned here. The first entry is the
    // top level, and back() is the function being parsed.
    std::vector<Func*> funcs;
    std::shared_ptr<Func> keepAlive;
};

} // namespace

// Each call builds a fresh Parser, so the cursor and counters start at zero. The returned
// ProgramAst shares ownership of the top Func and outlives the parser.
ProgramAst parseProgram(const QString& text) { return Parser(tokenize(text)).program(); }

NodePtr parseExpressionText(const QString& text) { return Parser(tokenize(text)).expressionOnly(); }

} // namespace vmo::script::js
