// The VBScript parser: statements by lines, expressions by the language's precedence
// (^, unary minus, * /, \, Mod, + -, &, comparisons and Is, Not, And, Or, Xor, Eqv, Imp).
// Messages are the language's own compilation errors.
#include "platform/script/vbscript/ast.h"
#include "platform/script/vbscript/syntax_errors.h"

namespace vmo::script::vbscript {

namespace {

using namespace syntax;

// A recursive-descent parser over a token list made in full by the constructor. m_i is the one
// cursor: a parse method expects it on its construct's first token, or just past the keyword where
// noted, and leaves it on the first token it does not own. Errors are thrown, so there is no
// recovery and no partial tree. The list is expected to finish with an End token, which stops the
// loops before the cursor can run off it.
class Parser {
public:
    explicit Parser(const QString& text) : m_toks(tokenize(text, false)) { }

    AProgram program();
    // Accepts exactly one expression with blank lines around it; empty text fails in primary with
    // "Expected expression".
    AExprPtr expressionOnly()
    {
        skipLines();
        AExprPtr e = expr();
        skipLines();
        if (!at(Tok::End))
            fail(ExpectedEndOfStatement, QStringLiteral("Expected end of statement"));
        return e;
    }

private:
    const Token& cur() const { return m_toks[m_i]; }
    const Token& peek(size_t k = 1) const { return m_toks[std::min(m_i + k, m_toks.size() - 1)]; }
    bool at(Tok t) const { return cur().kind == t; }
    // Words such as Step, Preserve, Explicit and Resume arrive as identifiers and are recognised
    // by position, so they are not reserved as names. Matching ignores case.
    bool atWord(const char* w) const { return at(Tok::Ident) && cur().text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0; }
    bool accept(Tok t)
    {
        if (!at(t))
            return false;
        ++m_i;
        return true;
    }
    // Being noreturn matters: callers put nothing after it, and switch cases that end in it would
    // otherwise fall through.
    [[noreturn]] void fail(int number, const QString& msg, SourcePos p)
    {
        ScriptError e(msg, QStringLiteral("EParserError"));
        e.syntax = true;
        e.setNumber(number);
        e.setPosition(QString(), p);
        throw e;
    }
    [[noreturn]] void fail(int number, const QString& msg) { fail(number, msg, cur().pos); }
    void expect(Tok t, int number, const char* msg)
    {
        if (!accept(t))
            fail(number, QString::fromLatin1(msg));
    }
    void expectWord(const char* w, int number, const char* msg)
    {
        if (!atWord(w))
            fail(number, QString::fromLatin1(msg));
        ++m_i;
    }
    QString ident(const char* msg = "Expected identifier")
    {
        if (!at(Tok::Ident))
            fail(ExpectedIdentifier, QString::fromLatin1(msg));
        return m_toks[m_i++].text;
    }
    void skipLines()
    {
        while (at(Tok::NewLine))
            ++m_i;
    }
    // Else closes a statement just inside a one-line If, where If a Then x = 1 Else x = 2 has no
    // separator before it.
    bool atStatementEnd() const { return at(Tok::NewLine) || at(Tok::End) || (m_inlineIf > 0 && at(Tok::KwElse)); }
    // Checks without consuming. The separator is left for skipLines or inlineStatements, and the
    // latter must still see whether it was a colon or a real line end.
    void endOfStatement()
    {
        if (!atStatementEnd())
            fail(ExpectedEndOfStatement, QStringLiteral("Expected end of statement"));
    }
    // Depth guard against hostile nesting.
    struct Nest {
        Parser& p;
        explicit Nest(Parser& pr) : p(pr)
        {
            // Counts constructs currently open, not those already finished. A parenthesis costs
            // two levels, one in primary and one in expr, so in a top-level assignment (two levels
            // already) 99 nested parentheses pass and the 100th fails.
            if (++p.m_depth > 200)
                p.fail(SyntaxError, QStringLiteral("Nesting too deep"));
        }
        ~Nest() { --p.m_depth; }
    };
    template <class T, class... A>
    static std::unique_ptr<T> make(A&&... a)
    {
        return std::make_unique<T>(std::forward<A>(a)...);
    }

    // statements
    ARoutine routine(bool isFunction);
    // Statements up to a line that starts with one of the stop words (not consumed).
    AStmtList block(const std::initializer_list<Tok>& stops, int number, const char* missing);
    AStmtList inlineStatements(bool stopAtElse);
    AStmtPtr statement();
    AStmtPtr ifStatement();
    AStmtPtr selectStatement();
    AStmtPtr forStatement();
    AStmtPtr doStatement();
    AStmtPtr dimStatement(SourcePos pos);
    AStmtPtr constStatement(SourcePos pos);
    AStmtPtr redimStatement();
    AStmtPtr callOrAssignment();
    void endBlock(Tok kw, int number, const char* msg);

    // expressions
    AExprPtr expr();
    AExprPtr binaryLevel(int level);
    AExprPtr notExpr();
    AExprPtr unary();
    AExprPtr power();
    AExprPtr postfix(bool stopBeforeArgument = false);
    AExprPtr primary();
    std::vector<AExprPtr> argumentsInParens();
    // One argument of a list; a left-out one (f(a, , c)) is Empty.
    AExprPtr argument(Tok closing);
    // The index of the token after the parenthesis that closes the one at m_i.
    size_t afterClosingParen() const;

    // Not changed after construction, so references into it, like the one primary holds, stay
    // valid while the cursor moves.
    std::vector<Token> m_toks;
    // Moves forward, except where callOrAssignment goes back to read a statement a second time.
    size_t m_i = 0;
    int m_depth = 0;
    int m_inlineIf = 0;    // inside the statements of a one-line If
    // Set while a routine's body is parsed, so that block can refuse Public and Private there.
    bool m_inRoutine = false;
};

// ---------------------------------------------------------------- program

AProgram Parser::program()
{
    AProgram prog;
    skipLines();
    // Accepted just as the first statement; an Option met later is refused in the loop below.
    if (at(Tok::KwOption)) {
        ++m_i;
        expectWord("Explicit", ExpectedIdentifier, "Expected 'Explicit'");
        prog.optionExplicit = true;
        endOfStatement();
    }
    for (;;) {
        skipLines();
        if (at(Tok::End))
            break;
        // Taken before a Public or Private is skipped, so that a declaration's position is that of
        // its modifier.
        const SourcePos pos = cur().pos;
        bool modifier = false;
        if (at(Tok::KwPublic) || at(Tok::KwPrivate)) {
            ++m_i;
            modifier = true;
            if (atWord("Default"))
                fail(ClassesUnsupported, QStringLiteral("'Default' belongs to a class; classes are not supported"));
        }
        if (at(Tok::KwSub) || at(Tok::KwFunction)) {
            const bool isFunction = at(Tok::KwFunction);
            ++m_i;
            // Routines are collected apart from the main statements, which keep their source
            // order. routine checks the end of its own last line, hence no endOfStatement here.
            prog.routines.push_back(routine(isFunction));
            continue;
        }
        if (at(Tok::KwClass))
            fail(ClassesUnsupported, QStringLiteral("Class declarations are not supported"));
        if (atWord("Property"))
            fail(ClassesUnsupported, QStringLiteral("Property procedures belong to a class; classes are not supported"));
        if (at(Tok::KwOption))
            fail(ExpectedStatement, QStringLiteral("Expected statement"));
        // Public and Private stand in place of Dim, so a name must follow directly. The modifier
        // itself is not recorded in the tree.
        if (modifier) {
            if (at(Tok::KwConst)) {
                // constStatement expects the cursor on the first name, so the keyword is consumed
                // here.
                ++m_i;
                prog.main.push_back(constStatement(pos));
            } else {
                prog.main.push_back(dimStatement(pos));
            }
            endOfStatement();
            continue;
        }
        prog.main.push_back(statement());
        endOfStatement();
    }
    return prog;
}

// Called with the cursor just past Sub or Function. The parameter list may be missing altogether,
// which means the same as empty parentheses.
ARoutine Parser::routine(bool isFunction)
{
    ARoutine r;
    // The keyword was already consumed, so the routine's position is read from the token before
    // the cursor.
    r.pos = m_toks[m_i - 1].pos;
    r.isFunction = isFunction;
    r.name = ident();
    if (accept(Tok::LParen)) {
        if (!at(Tok::RParen))
            for (;;) {
                AParam p;
                p.pos = cur().pos;
                if (accept(Tok::KwByVal))
                    p.byVal = true;
                else
                    accept(Tok::KwByRef);
                // ByRef has been accepted and dropped above: a parameter without ByVal is by
                // reference, so just byVal needs recording.
                p.name = ident();
                // The comma operator puts both actions under the if: isArray is set once the
                // closing parenthesis has been found.
                if (accept(Tok::LParen))
                    expect(Tok::RParen, ExpectedRParen, "Expected ')'"), p.isArray = true;
                r.params.push_back(std::move(p));
                if (!accept(Tok::Comma))
                    break;
            }
        expect(Tok::RParen, ExpectedRParen, "Expected ')'");
    }
    endOfStatement();
    const bool wasInRoutine = m_inRoutine;
    m_inRoutine = true;
    // Inner blocks consume their own End lines, so the End that stops this call is the routine's.
    r.body = block({ Tok::KwEnd }, ExpectedEnd, "Expected 'End'");
    m_inRoutine = wasInRoutine;
    // Read before End is consumed, because afterwards the cursor is on the next token.
    r.endLine = cur().pos.line;
    ++m_i; // End
    if (isFunction)
        expect(Tok::KwFunction, ExpectedFunction, "Expected 'Function'");
    else
        expect(Tok::KwSub, ExpectedSub, "Expected 'Sub'");
    endOfStatement();
    return r;
}

// Collects statements until one of the stop words begins a line and leaves the cursor on that
// word. The caller consumes it, which lets If and Select see which word ended the block. number
// and missing describe the error for text that runs out first.
AStmtList Parser::block(const std::initializer_list<Tok>& stops, int number, const char* missing)
{
    Nest nest(*this);
    AStmtList out;
    const int inlineIf = m_inlineIf;
    m_inlineIf = 0; // a block inside a one-line If runs to its own end
    for (;;) {
        skipLines();
        if (at(Tok::End))
            fail(number, QString::fromLatin1(missing));
        // Tested before statement(), which would reject words like End or Wend as no statement.
        if (std::find(stops.begin(), stops.end(), cur().kind) != stops.end())
            break;
        // A routine or class cannot begin inside a block. Refusing it here puts the error at the
        // intruding Sub or Function, not at the end of the text.
        if (at(Tok::KwSub) || at(Tok::KwFunction) || at(Tok::KwClass) || ((at(Tok::KwPublic) || at(Tok::KwPrivate)) && m_inRoutine))
            fail(ExpectedStatement, QStringLiteral("Expected statement"));
        out.push_back(statement());
        endOfStatement();
    }
    // Restored so that statements further along the same line see an Else as their end again.
    m_inlineIf = inlineIf;
    return out;
}

// Closing an If, With or Select takes two tokens, End and its keyword, and each has its own error.
// The cursor must be on End.
void Parser::endBlock(Tok kw, int number, const char* msg)
{
    expect(Tok::KwEnd, ExpectedEnd, "Expected 'End'");
    expect(kw, number, msg);
}

// Reads one branch of a one-line If. The Then branch passes stopAtElse as true and leaves the Else
// to ifStatement. In If a Then If b Then x Else y, the inner call meets the Else first, so it
// belongs to the inner If.
AStmtList Parser::inlineStatements(bool stopAtElse)
{
    AStmtList out;
    // A counter and not a flag, because one-line Ifs can nest on the same line.
    ++m_inlineIf;
    for (;;) {
        // A colon arrives as a NewLine token with colon set and merely separates statements; a
        // real line end stops the loop.
        if (at(Tok::NewLine) && cur().colon) {
            ++m_i;
            continue;
        }
        // Tested before a statement is read, so an empty Then branch, as in If a Then Else b, is
        // allowed.
        if (at(Tok::NewLine) || at(Tok::End) || (stopAtElse && at(Tok::KwElse)))
            break;
        out.push_back(statement());
        if (!at(Tok::NewLine) && !at(Tok::End) && !at(Tok::KwElse))
            fail(ExpectedEndOfStatement, QStringLiteral("Expected end of statement"));
        if (at(Tok::KwElse) && !stopAtElse)
            fail(ExpectedEndOfStatement, QStringLiteral("Expected end of statement"));
    }
    --m_inlineIf;
    return out;
}

// ---------------------------------------------------------------- statements

AStmtPtr Parser::statement()
{
    // Chooses by the first token. A finished statement leaves the cursor on what follows, and the
    // caller checks that this is a valid end. The cursor must not be on a NewLine when this is
    // called.
    Nest nest(*this);
    const SourcePos pos = cur().pos;
    switch (cur().kind) {
    case Tok::KwIf: return ifStatement();
    case Tok::KwSelect: return selectStatement();
    case Tok::KwFor: return forStatement();
    case Tok::KwDo: return doStatement();
    case Tok::KwWhile: {
        ++m_i;
        auto s = make<AStmt>(AStmt::While, pos);
        s->cond = expr();
        endOfStatement();
        // The block comes back just with the cursor on Wend, so the keyword can be skipped without
        // a test.
        s->body = block({ Tok::KwWend }, ExpectedWend, "Expected 'Wend'");
        ++m_i;
        return s;
    }
    case Tok::KwWith: {
        ++m_i;
        auto s = make<AStmt>(AStmt::With, pos);
        s->value = expr();
        endOfStatement();
        s->body = block({ Tok::KwEnd }, ExpectedEnd, "Expected 'End'");
        endBlock(Tok::KwWith, ExpectedWith, "Expected 'With'");
        return s;
    }
    case Tok::KwExit: {
        ++m_i;
        auto s = make<AStmt>(AStmt::Exit, pos);
        // Whether the Exit stands inside a matching loop or routine is not checked here.
        if (accept(Tok::KwDo))
            s->exit = ExitKind::Do;
        else if (accept(Tok::KwFor))
            s->exit = ExitKind::For;
        else if (accept(Tok::KwSub))
            s->exit = ExitKind::Sub;
        else if (accept(Tok::KwFunction))
            s->exit = ExitKind::Function;
        else
            fail(InvalidExit, QStringLiteral("Invalid 'exit' statement"));
        return s;
    }
    case Tok::KwOn: {
        ++m_i;
        // Error and Resume are ordinary identifiers to the tokenizer, whereas Next and GoTo are
        // keywords, hence the different checks.
        expectWord("Error", SyntaxError, "Syntax error");
        if (atWord("Resume")) {
            ++m_i;
            expect(Tok::KwNext, ExpectedNext, "Expected 'Next'");
            return make<AStmt>(AStmt::OnErrorResume, pos);
        }
        expect(Tok::KwGoTo, SyntaxError, "Syntax error");
        if (!at(Tok::Int) || cur().ival != 0)
            fail(SyntaxError, QStringLiteral("Syntax error: only 'On Error GoTo 0' is supported"));
        ++m_i;
        return make<AStmt>(AStmt::OnErrorGoTo0, pos);
    }
    case Tok::KwDim:
        ++m_i;
        return dimStatement(pos);
    case Tok::KwConst:
        ++m_i;
        return constStatement(pos);
    case Tok::KwReDim: return redimStatement();
    case Tok::KwErase: {
        ++m_i;
        auto s = make<AStmt>(AStmt::Erase, pos);
        // Takes plain names, not member or element expressions, and wraps each in a Name node so
        // that targets hold expressions.
        do {
            const SourcePos p = cur().pos;
            auto n = make<AExpr>(AExpr::Name, p);
            n->name = ident();
            s->targets.push_back(std::move(n));
        } while (accept(Tok::Comma));
        return s;
    }
    case Tok::KwStop: ++m_i; return make<AStmt>(AStmt::Stop, pos);
    case Tok::KwSet: {
        ++m_i;
        auto s = make<AStmt>(AStmt::Set, pos);
        // The target is read with postfix because expr would take the "=" as a comparison and
        // swallow the whole statement.
        s->target = postfix();
        expect(Tok::Eq, ExpectedEq, "Expected '='");
        if (at(Tok::KwNew))
            fail(ClassesUnsupported, QStringLiteral("'New' creates an object of a class; classes are not supported"));
        s->value = expr();
        return s;
    }
    case Tok::KwLet: ++m_i; return callOrAssignment();
    case Tok::KwCall: {
        ++m_i;
        auto s = make<AStmt>(AStmt::Call, pos);
        // Records the Call keyword. Here Call Foo(a, b) may have several arguments in parentheses,
        // and a single one is not wrapped as by value, unlike in callOrAssignment.
        s->callKeyword = true;
        s->value = postfix();
        return s;
    }
    // A leading dot begins a member of the enclosing With object; whether there is a With is not
    // checked here.
    case Tok::Ident:
    case Tok::Dot: return callOrAssignment();
    case Tok::KwMe: fail(InvalidMe, QStringLiteral("Invalid use of 'Me' keyword"));
    case Tok::KwClass: fail(ClassesUnsupported, QStringLiteral("Class declarations are not supported"));
    case Tok::KwLoop: fail(SyntaxError, QStringLiteral("'loop' without 'do'"));
    case Tok::KwNext: fail(SyntaxError, QStringLiteral("Unexpected 'Next'"));
    default: fail(ExpectedStatement, QStringLiteral("Expected statement"));
    }
}

// Separates x = 1, Foo(x) and Foo a, b, which can all begin alike. It reads a target first; an "="
// makes an assignment, a statement end makes a call, and anything else sends the cursor back to
// read a callee followed by bare arguments.
AStmtPtr Parser::callOrAssignment()
{
    const SourcePos pos = cur().pos;
    const size_t start = m_i;
    AExprPtr lhs = postfix();
    if (accept(Tok::Eq)) {
        auto s = make<AStmt>(AStmt::Assign, pos);
        s->target = std::move(lhs);
        if (at(Tok::KwNew))
            fail(ClassesUnsupported, QStringLiteral("'New' creates an object of a class; classes are not supported"));
        s->value = expr();
        return s;
    }
    auto s = make<AStmt>(AStmt::Call, pos);
    if (atStatementEnd()) {
        // Foo, obj.Foo, Foo(x): a call with one argument in parentheses passes it by value.
        if (lhs->kind == AExpr::Call && lhs->args.size() > 1)
            fail(ParenthesesOnSubCall, QStringLiteral("Cannot use parentheses when calling a Sub"), lhs->pos);
        // Foo(x) is stored as if written Foo((x)), since the Paren node marks the argument as by
        // value. One already in parentheses is not wrapped twice.
        if (lhs->kind == AExpr::Call && lhs->args.size() == 1 && lhs->args[0]->kind != AExpr::Paren) {
            auto paren = make<AExpr>(AExpr::Paren, lhs->args[0]->pos);
            paren->a = std::move(lhs->args[0]);
            lhs->args[0] = std::move(paren);
        }
        s->value = std::move(lhs);
        return s;
    }
    // Foo a, b: arguments without parentheses; a first argument may start with one.
    m_i = start;
    // The first reading may have taken (a) in Foo (a) + 1, b as the whole argument list; this one
    // stops at Foo so that (a) + 1 becomes the first argument.
    AExprPtr callee = postfix(true);
    // What remains must be something callable by name. A literal or a parenthesised value followed
    // by more tokens ends in this error.
    if (callee->kind != AExpr::Name && callee->kind != AExpr::Member && callee->kind != AExpr::WithMember)
        fail(ExpectedEndOfStatement, QStringLiteral("Expected end of statement"));
    auto call = make<AExpr>(AExpr::Call, callee->pos);
    call->a = std::move(callee);
    do
        call->args.push_back(argument(Tok::NewLine));
    while (accept(Tok::Comma));
    s->value = std::move(call);
    return s;
}

AStmtPtr Parser::ifStatement()
{
    const SourcePos pos = cur().pos;
    ++m_i;
    auto s = make<AStmt>(AStmt::If, pos);
    s->cond = expr();
    expect(Tok::KwThen, ExpectedThen, "Expected 'Then'");
    // A real line end after Then means the block form. A colon there keeps the one-line form,
    // which takes no End If.
    if (!at(Tok::NewLine) || cur().colon) {
        // One line: If c Then a : b Else c : d
        s->body = inlineStatements(true);
        if (accept(Tok::KwElse)) {
            // Kept apart from the body so that an empty Else can be told from none.
            s->hasElse = true;
            s->elseBody = inlineStatements(false);
        }
        return s;
    }
    // The stop words let the loop below see what ended each part. After Else just End stops the
    // block, so a later ElseIf is refused as no statement.
    s->body = block({ Tok::KwElseIf, Tok::KwElse, Tok::KwEnd }, ExpectedEnd, "Expected 'End'");
    while (at(Tok::KwElseIf)) {
        AElseIf e;
        e.pos = cur().pos;
        ++m_i;
        e.cond = expr();
        expect(Tok::KwThen, ExpectedThen, "Expected 'Then'");
        e.body = block({ Tok::KwElseIf, Tok::KwElse, Tok::KwEnd }, ExpectedEnd, "Expected 'End'");
        s->elseIfs.push_back(std::move(e));
    }
    if (accept(Tok::KwElse)) {
        s->hasElse = true;
        s->elseBody = block({ Tok::KwEnd }, ExpectedEnd, "Expected 'End'");
    }
    endBlock(Tok::KwIf, ExpectedIf, "Expected 'If'");
    return s;
}

AStmtPtr Parser::selectStatement()
{
    const SourcePos pos = cur().pos;
    ++m_i;
    expect(Tok::KwCase, ExpectedCase, "Expected 'Case'");
    auto s = make<AStmt>(AStmt::Select, pos);
    s->value = expr();
    endOfStatement();
    // Blank lines may stand between the Select line and the first Case.
    skipLines();
    while (at(Tok::KwCase)) {
        ACase c;
        c.pos = cur().pos;
        ++m_i;
        if (accept(Tok::KwElse)) {
            // Case Else has to be last: a second one, or any Case after it, is reported at that
            // later Case.
            if (s->hasElse)
                fail(ExpectedEnd, QStringLiteral("Expected 'End'"), c.pos);
            s->hasElse = true;
        } else {
            if (s->hasElse)
                fail(ExpectedEnd, QStringLiteral("Expected 'End'"), c.pos);
            // Case Is > 5 and Case 1 To 5 are not VBScript: "Is" starts no expression and
            // "To" ends none.
            do
                c.values.push_back(expr());
            while (accept(Tok::Comma));
        }
        endOfStatement();
        c.body = block({ Tok::KwCase, Tok::KwEnd }, ExpectedEnd, "Expected 'End'");
        s->cases.push_back(std::move(c));
    }
    // Each case's block ends on Case or End, so this fires for other text before the first Case. A
    // Select with no cases at all passes.
    if (!at(Tok::KwEnd))
        fail(ExpectedCase, QStringLiteral("Expected 'Case'"));
    endBlock(Tok::KwSelect, ExpectedSelect, "Expected 'Select'");
    return s;
}

AStmtPtr Parser::forStatement()
{
    const SourcePos pos = cur().pos;
    ++m_i;
    // Both forms read the loop variable as a plain name, so an element or member cannot serve as
    // one.
    if (accept(Tok::KwEach)) {
        auto s = make<AStmt>(AStmt::ForEach, pos);
        s->varPos = cur().pos;
        s->var = ident();
        expect(Tok::KwIn, ExpectedIn, "Expected 'In'");
        s->value = expr();
        endOfStatement();
        s->body = block({ Tok::KwNext }, ExpectedNext, "Expected 'Next'");
        ++m_i;
        // Next may repeat the loop variable's name. A different name is left in place, and the
        // caller's end-of-statement check then reports it.
        if (at(Tok::Ident) && cur().text.compare(s->var, Qt::CaseInsensitive) == 0)
            ++m_i;
        return s;
    }
    auto s = make<AStmt>(AStmt::For, pos);
    s->varPos = cur().pos;
    s->var = ident();
    expect(Tok::Eq, ExpectedEq, "Expected '='");
    s->from = expr();
    expect(Tok::KwTo, ExpectedTo, "Expected 'To'");
    s->to = expr();
    // The limit's expression stops at Step because an identifier is no operator. Without Step the
    // field is left unset.
    if (atWord("Step")) {
        ++m_i;
        s->step = expr();
    }
    endOfStatement();
    s->body = block({ Tok::KwNext }, ExpectedNext, "Expected 'Next'");
    ++m_i;
    if (at(Tok::Ident) && cur().text.compare(s->var, Qt::CaseInsensitive) == 0)
        ++m_i;
    return s;
}

AStmtPtr Parser::doStatement()
{
    const SourcePos pos = cur().pos;
    ++m_i;
    auto s = make<AStmt>(AStmt::Do, pos);
    if (at(Tok::KwWhile) || at(Tok::KwUntil)) {
        // Read before the keyword is consumed, since afterwards While and Until can no longer be
        // told apart.
        s->until = at(Tok::KwUntil);
        ++m_i;
        s->testAtTop = true;
        s->cond = expr();
    }
    if (!atStatementEnd())
        fail(ExpectedWhileUntil, QStringLiteral("Expected 'While', 'Until' or end of statement"));
    s->body = block({ Tok::KwLoop }, ExpectedLoop, "Expected 'Loop'");
    ++m_i;
    if (at(Tok::KwWhile) || at(Tok::KwUntil)) {
        // A condition may stand at the top or at the bottom, not both. With neither, cond stays
        // unset and the loop has no test of its own.
        if (s->testAtTop)
            fail(ExpectedEndOfStatement, QStringLiteral("Expected end of statement"));
        s->until = at(Tok::KwUntil);
        ++m_i;
        s->cond = expr();
    }
    return s;
}

// Expects the cursor on the first name, because Dim, Public or Private has been consumed by the
// caller.
AStmtPtr Parser::dimStatement(SourcePos pos)
{
    auto s = make<AStmt>(AStmt::Dim, pos);
    do {
        ADim d;
        d.pos = cur().pos;
        d.name = ident();
        if (accept(Tok::LParen)) {
            d.isArray = true;
            // Dim a(), b(3, 4) gives a an empty list of bounds and b two of them; isArray tells a
            // from a plain variable.
            if (!at(Tok::RParen))
                do
                    d.bounds.push_back(expr());
                while (accept(Tok::Comma));
            expect(Tok::RParen, ExpectedRParen, "Expected ')'");
        }
        s->dims.push_back(std::move(d));
    } while (accept(Tok::Comma));
    return s;
}

AStmtPtr Parser::constStatement(SourcePos pos)
{
    auto s = make<AStmt>(AStmt::Const, pos);
    do {
        AConst c;
        c.pos = cur().pos;
        c.name = ident();
        expect(Tok::Eq, ExpectedEq, "Expected '='");
        // The "=" after the name is already consumed, so a further one is a comparison: Const a =
        // b = c gives a the result of b = c.
        c.value = expr();
        s->consts.push_back(std::move(c));
    } while (accept(Tok::Comma));
    return s;
}

AStmtPtr Parser::redimStatement()
{
    auto s = make<AStmt>(AStmt::ReDim, cur().pos);
    ++m_i;
    // Preserve is written once and covers the whole comma list.
    if (atWord("Preserve")) {
        ++m_i;
        s->preserve = true;
    }
    do {
        AReDim r;
        auto n = make<AExpr>(AExpr::Name, cur().pos);
        n->name = ident();
        r.target = std::move(n);
        expect(Tok::LParen, ExpectedLParen, "Expected '('");
        // Unlike Dim, at least one bound is needed: ReDim a() fails at the ")" with "Expected
        // expression".
        do
            r.bounds.push_back(expr());
        while (accept(Tok::Comma));
        expect(Tok::RParen, ExpectedRParen, "Expected ')'");
        s->redims.push_back(std::move(r));
    } while (accept(Tok::Comma));
    return s;
}

// ---------------------------------------------------------------- expressions

AExprPtr Parser::expr()
{
    Nest nest(*this);
    return binaryLevel(0);
}

// Levels from the loosest: Imp, Eqv, Xor, Or, And (then Not), comparisons, &, + -, Mod,
// \, * /.
AExprPtr Parser::binaryLevel(int level)
{
    struct Op {
        Tok tok;
        BinOp op;
    };
    // The position in this table is the precedence. notExpr names the comparison row by its
    // number, 6, and the empty row at 5 stands for Not, so adding or removing a row above the
    // comparisons means changing that number too.
    static const std::vector<std::vector<Op>> levels = {
        { { Tok::KwImp, BinOp::Imp } },
        { { Tok::KwEqv, BinOp::Eqv } },
        { { Tok::KwXor, BinOp::Xor } },
        { { Tok::KwOr, BinOp::Or } },
        { { Tok::KwAnd, BinOp::And } },
        {}, // Not
        { { Tok::Eq, BinOp::Eq }, { Tok::Ne, BinOp::Ne }, { Tok::Lt, BinOp::Lt }, { Tok::Le, BinOp::Le }, { Tok::Gt, BinOp::Gt },
          { Tok::Ge, BinOp::Ge }, { Tok::KwIs, BinOp::Eq } },
        { { Tok::Amp, BinOp::Concat } },
        { { Tok::Plus, BinOp::Add }, { Tok::Minus, BinOp::Sub } },
        { { Tok::KwMod, BinOp::Mod } },
        { { Tok::Backslash, BinOp::IntDiv } },
        { { Tok::Star, BinOp::Mul }, { Tok::Slash, BinOp::Div } },
    };
    if (level == int(levels.size()))
        return unary();
    if (levels[size_t(level)].empty())
        return notExpr();
    // Tighter operators are gathered first: in 1 + 2 * 3 the "+" row receives 1 and then the
    // finished 2 * 3.
    AExprPtr left = binaryLevel(level + 1);
    for (;;) {
        const auto& ops = levels[size_t(level)];
        const auto it = std::find_if(ops.begin(), ops.end(), [&](const Op& o) { return at(o.tok); });
        if (it == ops.end())
            return left;
        // Is shares the comparison row and carries Eq as its operator, but gets its own node kind,
        // so the token must be checked before it is consumed.
        const bool isIs = at(Tok::KwIs);
        ++m_i;
        auto e = make<AExpr>(isIs ? AExpr::Is : AExpr::Binary, left->pos); // where the expression starts
        e->op = it->op;
        e->a = std::move(left);
        // The right side comes from the next tighter row and the loop wraps what it has so far,
        // which groups to the left: 10 - 3 - 2 is (10 - 3) - 2 = 5.
        e->b = binaryLevel(level + 1);
        left = std::move(e);
    }
}

AExprPtr Parser::notExpr()
{
    if (at(Tok::KwNot)) {
        Nest nest(*this);
        auto e = make<AExpr>(AExpr::Unary, cur().pos);
        ++m_i;
        e->isNot = true;
        // Calls itself so that Not Not a works. The operand reaches down to the comparisons, so
        // Not a = b means Not (a = b).
        e->a = notExpr();
        return e;
    }
    return binaryLevel(6);
}

AExprPtr Parser::unary()
{
    if (at(Tok::Minus) || at(Tok::Plus)) {
        Nest nest(*this);
        const bool minus = at(Tok::Minus);
        const SourcePos pos = cur().pos;
        ++m_i;
        // The sign takes a whole power as its operand, so -2 ^ 2 is -(2 ^ 2) = -4. Calling itself
        // allows repeated signs.
        AExprPtr operand = unary();
        // A plus sign leaves no node, so +x is just x and no conversion to a number takes place.
        if (!minus)
            return operand;
        auto e = make<AExpr>(AExpr::Unary, pos);
        e->a = std::move(operand);
        return e;
    }
    return power();
}

AExprPtr Parser::power()
{
    AExprPtr left = postfix();
    // Powers group to the left: 2 ^ 3 ^ 2 is (2 ^ 3) ^ 2 = 64.
    while (at(Tok::Caret)) {
        ++m_i;
        auto e = make<AExpr>(AExpr::Binary, left->pos);
        e->op = BinOp::Pow;
        e->a = std::move(left);
        // The exponent may carry its own sign: 2 ^ -1.
        if (at(Tok::Minus) || at(Tok::Plus)) {
            Nest nest(*this);
            const bool minus = at(Tok::Minus);
            const SourcePos p = cur().pos;
            ++m_i;
            // One sign belongs to the exponent alone, and a following "^" applies to the whole: 2
            // ^ -2 ^ 2 is (2 ^ -2) ^ 2 = 0.0625.
            AExprPtr operand = postfix();
            if (minus) {
                auto u = make<AExpr>(AExpr::Unary, p);
                u->a = std::move(operand);
                operand = std::move(u);
            }
            e->b = std::move(operand);
        } else {
            e->b = postfix();
        }
        left = std::move(e);
    }
    return left;
}

size_t Parser::afterClosingParen() const
{
    // Looks ahead without moving the cursor, which must be on the opening parenthesis. If the line
    // ends before that one is closed, the index of the line end is returned, so the result can be
    // used as an index either way.
    int depth = 0;
    for (size_t k = m_i; k < m_toks.size(); ++k) {
        const Tok t = m_toks[k].kind;
        if (t == Tok::LParen)
            ++depth;
        else if (t == Tok::RParen && --depth == 0)
            return k + 1;
        else if (t == Tok::NewLine || t == Tok::End)
            return k;
    }
    return m_toks.size() - 1;
}

AExprPtr Parser::argument(Tok closing)
{
    // Nothing is consumed for a left-out argument; the comma or closing token stays for the
    // caller's loop. closing is ")" inside parentheses and a line end for bare arguments.
    if (at(Tok::Comma) || at(closing)) {
        auto e = make<AExpr>(AExpr::Literal, cur().pos);
        return e; // Empty: the callee's default
    }
    return expr();
}

std::vector<AExprPtr> Parser::argumentsInParens()
{
    std::vector<AExprPtr> args;
    expect(Tok::LParen, ExpectedLParen, "Expected '('");
    // f() has no arguments, while f(,) has two left-out ones, since an argument is expected on
    // each side of a comma.
    if (!at(Tok::RParen))
        do
            args.push_back(argument(Tok::RParen));
        while (accept(Tok::Comma));
    expect(Tok::RParen, ExpectedRParen, "Expected ')'");
    return args;
}

AExprPtr Parser::postfix(bool stopBeforeArgument)
{
    // Each pass wraps what was read so far, so a.b(1).c becomes member c of the call of member b
    // of a.
    AExprPtr e = primary();
    for (;;) {
        if (at(Tok::Dot)) {
            const SourcePos pos = cur().pos;
            ++m_i;
            auto m = make<AExpr>(AExpr::Member, pos);
            m->a = std::move(e);
            // Members may be spelled like reserved words (obj.Next, obj.End).
            if (!at(Tok::Ident) && int(cur().kind) < int(Tok::KwAnd))
                fail(ExpectedIdentifier, QStringLiteral("Expected identifier"));
            // A keyword used as a member name is stored by its token's text. The test above relies
            // on the token kinds for keywords starting at KwAnd.
            m->name = cur().text;
            ++m_i;
            e = std::move(m);
            continue;
        }
        if (at(Tok::LParen)) {
            if (stopBeforeArgument) {
                // Foo (a) + 1, b: the parenthesis opens the first argument unless the
                // chain goes on after it.
                const Tok after = m_toks[afterClosingParen()].kind;
                // Foo (a).Bar 1 keeps (a) as Foo's own argument list because a dot follows, while
                // in Foo (a) * 2 the callee ends at Foo.
                if (after != Tok::Dot && after != Tok::LParen)
                    return e;
            }
            // Released at the end of the pass, so a long chain of calls adds no depth; arguments
            // nested inside one another do.
            Nest nest(*this);
            auto c = make<AExpr>(AExpr::Call, e->pos);
            c->a = std::move(e);
            c->args = argumentsInParens();
            e = std::move(c);
            continue;
        }
        return e;
    }
}

AExprPtr Parser::primary()
{
    const Token& t = cur();
    const SourcePos pos = t.pos;
    // Advances the cursor itself, so the cases that use it must not do so again.
    auto literal = [&](Variant v) {
        auto e = make<AExpr>(AExpr::Literal, pos);
        e->value = std::move(v);
        ++m_i;
        return e;
    };
    switch (t.kind) {
    case Tok::Int: // whole numbers that fit are Integers, the rest Longs
        // 32767 is an Integer and 32768 a Long; isLong forces a Long whatever the size. -32768 is
        // a minus applied to 32768, so its literal is a Long.
        if (!t.isLong && t.ival >= INT16_MIN && t.ival <= INT16_MAX)
            return literal(Variant::smallint(int16_t(t.ival)));
        return literal(Variant(int(t.ival)));
    case Tok::Real: return literal(Variant(t.rval));
    case Tok::String: return literal(Variant(t.text));
    case Tok::Date: return literal(Variant::fromDate(t.rval));
    case Tok::KwTrue: return literal(Variant(true));
    case Tok::KwFalse: return literal(Variant(false));
    case Tok::KwEmpty: return literal(Variant());
    case Tok::KwNull: return literal(Variant::null());
    // Nothing gets a node kind of its own, not a Literal, because it stands for an object
    // reference and not a plain value.
    case Tok::KwNothing: ++m_i; return make<AExpr>(AExpr::Nothing, pos);
    case Tok::Ident: {
        auto e = make<AExpr>(AExpr::Name, pos);
        e->name = t.text;
        ++m_i;
        return e;
    }
    case Tok::Dot: {
        ++m_i;
        // Has no left side; the object is the one named by the enclosing With.
        auto e = make<AExpr>(AExpr::WithMember, pos);
        if (!at(Tok::Ident) && int(cur().kind) < int(Tok::KwAnd))
            fail(ExpectedIdentifier, QStringLiteral("Expected identifier"));
        e->name = cur().text;
        ++m_i;
        return e;
    }
    case Tok::LParen: {
        Nest nest(*this);
        ++m_i;
        // The parentheses stay in the tree although grouping no longer needs them:
        // callOrAssignment uses the node to tell a by-value argument.
        auto e = make<AExpr>(AExpr::Paren, pos);
        e->a = expr();
        expect(Tok::RParen, ExpectedRParen, "Expected ')'");
        return e;
    }
    case Tok::KwNew: fail(ClassesUnsupported, QStringLiteral("'New' creates an object of a class; classes are not supported"));
    case Tok::KwMe: fail(InvalidMe, QStringLiteral("Invalid use of 'Me' keyword"));
    // Operators and keywords that begin no expression end up here, for instance the Is of Case Is
    // > 5.
    default: fail(ExpectedExpression, QStringLiteral("Expected expression"));
    }
}

} // namespace

// Each call builds its own parser, so nothing carries over between texts. A syntax error leaves as
// a ScriptError with its number and position set.
AProgram parseProgram(const QString& text) { return Parser(text).program(); }

AExprPtr parseExpression(const QString& text) { return Parser(text).expressionOnly(); }

} // namespace vmo::script::vbscript
