/*
 * Turns script text in Delphi syntax into a syntax tree by recursive descent over a token list
 * that is built once, in the constructor. The methods share the cursor m_i, which only moves
 * forward, so a choice between two forms is made from the current token or one token of lookahead.
 * Expressions descend from expr through simple and term to factor, loosest operators first, while
 * statement, typeSpec and routine recurse for nested constructs. A syntax error leaves as a
 * ScriptError exception, so a caller never receives a partial tree. Each parse needs its own
 * Parser, because nothing rewinds the cursor.
 */
#include "platform/script/delphi/ast.h"

namespace vmo::script::delphi {

namespace {

class Parser {
public:
    explicit Parser(const QString& text) : m_toks(tokenize(text, false)) { }

    AProgram program();
    // Requires the expression to use up the whole text: "1 + 2 3" fails at the 3 instead of
    // yielding 3. The last expect moves the cursor beyond End, so cur() must not be called
    // afterwards.
    AExprPtr expressionOnly()
    {
        AExprPtr e = expr();
        expect(Tok::End);
        return e;
    }

private:
    // Has no bounds check, so it relies on End being the last token and on no method stepping over
    // End before parsing is finished.
    const Token& cur() const { return m_toks[m_i]; }
    // Clamped to the last token, so looking ahead from End is still a valid read.
    const Token& peek(int k = 1) const { return m_toks[std::min(m_i + size_t(k), m_toks.size() - 1)]; }
    bool at(Tok t) const { return cur().kind == t; }
    bool accept(Tok t)
    {
        if (at(t)) {
            ++m_i;
            return true;
        }
        return false;
    }
    [[noreturn]] void fail(const QString& msg, SourcePos p)
    {
        // The exception type name and the syntax flag mark this as a parse error, distinct from
        // one raised while a script runs.
        ScriptError e(msg, QStringLiteral("EParserError"));
        e.syntax = true;
        e.setPosition(QString(), p);
        throw e;
    }
    // Must stay noreturn: typeSpec and factor end in a call to it with no return statement after
    // it.
    [[noreturn]] void failExpected(const char* what)
    {
        QString found;
        switch (cur().kind) {
        case Tok::Ident: found = QStringLiteral("identifier '%1'").arg(cur().text); break;
        case Tok::End: found = QStringLiteral("end of text"); break;
        case Tok::String: found = QStringLiteral("string constant"); break;
        case Tok::Int:
        case Tok::Real: found = QStringLiteral("number"); break;
        default:
            // Kinds from KwAnd upward are taken to be keywords and quoted from the source in lower
            // case, so "END" is reported as 'end'. A keyword placed before KwAnd in the enum would
            // be described by tokenName instead.
            found = cur().kind >= Tok::KwAnd ? QStringLiteral("'%1'").arg(cur().text.toLower()) : QString::fromLatin1(tokenName(cur().kind));
        }
        fail(QStringLiteral("%1 expected but %2 found").arg(QString::fromLatin1(what), found), cur().pos);
    }
    const Token& expect(Tok t)
    {
        if (!at(t))
            failExpected(tokenName(t));
        // The reference stays valid after the cursor moves on, because m_toks is not changed after
        // construction.
        return m_toks[m_i++];
    }
    QString ident()
    {
        if (!at(Tok::Ident))
            failExpected("Identifier");
        return m_toks[m_i++].text;
    }
    // Depth guard against hostile nesting.
    struct Nest {
        Parser& p;
        explicit Nest(Parser& pr) : p(pr)
        {
            // Counts live recursion levels, not tokens. A pair of parentheses costs two, one in
            // expr and one in factor, so a lone parenthesised number may have 149 pairs: 2 * 149 +
            // 2 = 300 passes, and one more pair fails.
            if (++p.m_depth > 300)
                p.fail(QStringLiteral("Nesting too deep"), p.cur().pos);
        }
        ~Nest() { --p.m_depth; }
    };

    ATypePtr typeSpec();
    void typeSection(std::vector<ATypeDecl>& out);
    void varSection(std::vector<AVar>& out);
    void constSection(std::vector<AVar>& out);
    void routine(std::vector<ARoutine>& out, bool isFunction);
    std::vector<AStmtPtr> blockBody(); // begin ... end
    std::vector<AStmtPtr> statementList(std::initializer_list<Tok> enders);
    AStmtPtr statement();
    AExprPtr expr();
    AExprPtr simple();
    AExprPtr term();
    // The operator at the cursor joins left with the operand that follows.
    AExprPtr joinOperator(BinOp op, bool logical, AExprPtr left, AExprPtr (Parser::*operand)());
    AExprPtr factor();
    AExprPtr designator();
    // Both list readers expect the opening bracket to be consumed already and consume the closing
    // one themselves.
    std::vector<AExprPtr> argList(Tok close);
    std::vector<ASetElem> setElements(Tok close);

    std::vector<Token> m_toks;
    // Index of the next unread token.
    size_t m_i = 0;
    // Current number of live Nest objects; typeSpec, routine, statement, expr and factor each hold
    // one while they run.
    int m_depth = 0;
};

// Tries each form by its first token. The words packed, record, set, class and object arrive as
// plain identifiers, so they have to be tested before the general identifier branch, which would
// take them for type names.
ATypePtr Parser::typeSpec()
{
    Nest nest(*this);
    auto t = std::make_shared<AType>();
    t->pos = cur().pos;
    auto word = [&](const char* w) { return at(Tok::Ident) && cur().text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0; };
    if (word("packed"))
        ++m_i;
    if (accept(Tok::KwArray)) {
        t->kind = AType::Array;
        if (accept(Tok::LBracket)) {
            do {
                ASetElem e;
                // For a bound such as 0..9 both lo and hi are set; for a single entry such as a
                // type name, hi stays null. An array without brackets leaves bounds empty.
                e.lo = simple();
                if (accept(Tok::DotDot))
                    e.hi = simple();
                t->bounds.push_back(std::move(e));
            } while (accept(Tok::Comma));
            expect(Tok::RBracket);
        }
        expect(Tok::KwOf);
        // The element becomes a type named Variant, so array of const needs no kind of its own in
        // the tree.
        if (at(Tok::KwConst)) { // array of const: any values
            auto v = std::make_shared<AType>();
            v->pos = cur().pos;
            v->name = QStringLiteral("Variant");
            ++m_i;
            t->element = std::move(v);
        } else {
            t->element = typeSpec();
        }
        return t;
    }
    if (accept(Tok::LParen)) {
        t->kind = AType::Enum;
        do {
            AField f;
            f.pos = cur().pos;
            f.name = ident();
            // Accepting the '=' first only serves the error; the position reported is that of the
            // value's name.
            if (accept(Tok::Eq))
                fail(QStringLiteral("Enumerations with explicit values are not supported"), f.pos);
            t->values.push_back(std::move(f));
        } while (accept(Tok::Comma));
        expect(Tok::RParen);
        return t;
    }
    if (at(Tok::KwProcedure) || at(Tok::KwFunction)) {
        // Procedural types hold whatever the script stores; only the shape is read.
        t->kind = AType::Procedural;
        const bool isFunction = at(Tok::KwFunction);
        ++m_i;
        if (accept(Tok::LParen)) {
            // Skips the parameter list by counting parentheses, so semicolons and nested
            // parentheses inside it don't end the type early. The test for End stops the loop when
            // the list is never closed.
            int depth = 1;
            while (depth > 0 && !at(Tok::End)) {
                if (at(Tok::LParen))
                    ++depth;
                else if (at(Tok::RParen))
                    --depth;
                ++m_i;
            }
        }
        if (isFunction) {
            expect(Tok::Colon);
            // The result type is parsed to move past it and to check its syntax, then dropped.
            typeSpec();
        }
        // When 'of' is present, accept has consumed it before the word is tested, so for "of
        // object" this condition is false and the next branch steps over 'object'.
        if (accept(Tok::KwOf) && !word("object"))
            failExpected("'object'");
        else if (word("object"))
            ++m_i;
        return t;
    }
    if (word("record")) {
        ++m_i;
        t->kind = AType::Record;
        while (!at(Tok::KwEnd)) {
            if (at(Tok::KwCase))
                fail(QStringLiteral("Variant parts of records are not supported"), cur().pos);
            // Names in one group, as in "X, Y: Integer", are collected first because their type
            // comes after them; they then share one type object.
            std::vector<AField> group;
            do {
                AField f;
                f.pos = cur().pos;
                f.name = ident();
                group.push_back(std::move(f));
            } while (accept(Tok::Comma));
            expect(Tok::Colon);
            const ATypePtr type = typeSpec();
            for (AField& f : group) {
                f.type = type;
                t->fields.push_back(std::move(f));
            }
            // The semicolon before the closing end is optional; without one, the next token has to
            // be end.
            if (!accept(Tok::Semi))
                break;
        }
        expect(Tok::KwEnd);
        return t;
    }
    if (word("set")) {
        ++m_i;
        t->kind = AType::Set;
        expect(Tok::KwOf);
        // Only the fact that it is a set is kept; the element type is read and dropped.
        typeSpec();
        return t;
    }
    if (word("class") || word("object") || at(Tok::KwInterface) || word("dispinterface"))
        fail(QStringLiteral("Class and interface types are not supported in scripts"), cur().pos);
    if (at(Tok::Ident)) {
        QString n = ident();
        // A qualified name is stored as one string with dots, such as "Unit.TType".
        while (accept(Tok::Dot))
            n += u'.' + ident();
        // An identifier may also be the low bound of a range, which shows only once the name is
        // followed by "..". Neither bound is kept.
        if (accept(Tok::DotDot)) { // Low..High of constants
            simple();
            t->kind = AType::Range;
            return t;
        }
        if (n.compare(QLatin1String("string"), Qt::CaseInsensitive) == 0 && accept(Tok::LBracket)) {
            simple(); // string[N]: the length is not enforced
            expect(Tok::RBracket);
        }
        t->name = n;
        return t;
    }
    if (at(Tok::Int) || at(Tok::String) || at(Tok::Minus) || at(Tok::Plus)) {
        // Bounds are read with simple, not expr, so that a following '=' is left alone. In "const
        // A: 1..5 = 3" the type ends after 5 and constSection finds its '='; expr would read "5 =
        // 3" as a comparison.
        simple();
        expect(Tok::DotDot);
        simple();
        t->kind = AType::Range;
        return t;
    }
    failExpected("Type");
}

// Expects the 'type' keyword to be consumed already. The section has no closing token: it ends at
// the first token that isn't an identifier, as the var and const sections do.
void Parser::typeSection(std::vector<ATypeDecl>& out)
{
    while (at(Tok::Ident)) {
        ATypeDecl d;
        d.pos = cur().pos;
        d.name = ident();
        expect(Tok::Eq);
        accept(Tok::KwType); // type TCode = type Integer
        d.type = typeSpec();
        expect(Tok::Semi);
        out.push_back(std::move(d));
    }
}

void Parser::varSection(std::vector<AVar>& out)
{
    while (at(Tok::Ident)) {
        std::vector<AVar> group;
        do {
            AVar v;
            v.pos = cur().pos;
            v.name = ident();
            group.push_back(std::move(v));
        } while (accept(Tok::Comma));
        // Stays null when a declaration gives no type, which is accepted here.
        ATypePtr type;
        if (accept(Tok::Colon))
            type = typeSpec();
        AExprPtr init;
        if (accept(Tok::Eq))
            init = expr();
        expect(Tok::Semi);
        for (AVar& v : group) {
            v.type = type;
            if (init && group.size() == 1)
                v.init = std::move(init);
            out.push_back(std::move(v));
        }
    }
}

// Appends to the same kind of list as varSection, and callers pass the same list to both, so
// isConst is what tells constants from variables. Unlike a variable, a constant must have a value.
void Parser::constSection(std::vector<AVar>& out)
{
    while (at(Tok::Ident)) {
        AVar v;
        v.pos = cur().pos;
        v.name = ident();
        v.isConst = true;
        if (accept(Tok::Colon))
            v.type = typeSpec();
        expect(Tok::Eq);
        v.init = expr();
        expect(Tok::Semi);
        out.push_back(std::move(v));
    }
}

// Expects the cursor on 'procedure' or 'function', not after it, so that the recorded position is
// that of the keyword. Calls itself for nested routines, which is why it holds a Nest.
void Parser::routine(std::vector<ARoutine>& out, bool isFunction)
{
    Nest nest(*this);
    ARoutine r;
    r.pos = cur().pos;
    ++m_i; // procedure / function
    r.isFunction = isFunction;
    r.name = ident();
    if (accept(Tok::Dot)) // TForm1.Method: the class part is dropped
        r.name = ident();
    if (accept(Tok::LParen)) {
        if (!at(Tok::RParen))
            do {
                bool byRef = false, isConst = false;
                if (accept(Tok::KwVar) || accept(Tok::KwOut))
                    byRef = true;
                else if (accept(Tok::KwConst))
                    isConst = true;
                std::vector<std::pair<QString, SourcePos>> names;
                do {
                    const SourcePos p = cur().pos;
                    names.emplace_back(ident(), p);
                } while (accept(Tok::Comma));
                ATypePtr type;
                if (accept(Tok::Colon))
                    type = typeSpec();
                AExprPtr def;
                // Uses at rather than accept so that both errors below point at the '='.
                if (at(Tok::Eq)) {
                    if (byRef)
                        fail(QStringLiteral("Default values are not allowed for var and out parameters"), cur().pos);
                    if (names.size() > 1)
                        fail(QStringLiteral("A default value is allowed only for a single parameter"), cur().pos);
                    ++m_i;
                    def = expr();
                }
                for (auto& [n, p] : names) {
                    AParam param;
                    param.name = n;
                    param.pos = p;
                    param.type = type;
                    param.byRef = byRef;
                    param.isConst = isConst;
                    // Moving inside the loop is sound only because a default with several names
                    // was rejected above: either there is one name, or def is null.
                    param.defaultValue = std::move(def);
                    r.params.push_back(std::move(param));
                }
            } while (accept(Tok::Semi));
        expect(Tok::RParen);
    }
    if (accept(Tok::Colon)) {
        r.returnType = typeSpec();
        // A result type makes the routine a function whichever keyword opened it. A function
        // without one keeps isFunction set and a null returnType.
        r.isFunction = true;
    }
    expect(Tok::Semi);
    if (accept(Tok::KwForward)) {
        expect(Tok::Semi);
        r.forward = true;
        // A forward declaration is stored as an entry of its own with an empty body, so the list
        // can hold two entries of the same name once the real routine follows.
        out.push_back(std::move(r));
        return;
    }
    // Declaration sections and nested routines may come in any order and repeat. Variables and
    // constants both go into locals, in source order.
    for (;;) {
        if (accept(Tok::KwVar))
            varSection(r.locals);
        else if (accept(Tok::KwConst))
            constSection(r.locals);
        else if (accept(Tok::KwType))
            typeSection(r.types);
        else if (at(Tok::KwProcedure) || at(Tok::KwFunction))
            routine(r.nested, at(Tok::KwFunction));
        else
            break;
    }
    if (!at(Tok::KwBegin))
        failExpected("'begin'");
    r.body = blockBody();
    // blockBody has just consumed the closing end, so the token before the cursor is that end.
    // This has to be read before the semicolon is taken, which may stand on a later line.
    r.endLine = m_toks[m_i - 1].pos.line;
    expect(Tok::Semi);
    out.push_back(std::move(r));
}

// The module heading is optional, and declarations on either side of 'implementation' land in the
// same lists. Empty text gives an empty program with hasMain false.
AProgram Parser::program()
{
    AProgram prog;
    if (accept(Tok::KwProgram) || accept(Tok::KwUnit)) {
        prog.moduleName = ident();
        expect(Tok::Semi);
    }
    accept(Tok::KwInterface);
    for (;;) {
        if (accept(Tok::KwUses)) {
            do {
                QString u = ident();
                while (accept(Tok::Dot))
                    u += u'.' + ident();
                if (accept(Tok::KwIn))
                    expect(Tok::String);
                prog.uses << u;
            } while (accept(Tok::Comma));
            expect(Tok::Semi);
        } else if (accept(Tok::KwVar)) {
            varSection(prog.globals);
        } else if (accept(Tok::KwConst)) {
            constSection(prog.globals);
        } else if (at(Tok::KwProcedure) || at(Tok::KwFunction)) {
            routine(prog.routines, at(Tok::KwFunction));
        } else if (accept(Tok::KwImplementation)) {
        } else if (accept(Tok::KwType)) {
            typeSection(prog.types);
        } else {
            break;
        }
    }
    if (at(Tok::KwBegin) || at(Tok::KwInitialization)) {
        prog.hasMain = true;
        if (accept(Tok::KwInitialization))
            prog.main = statementList({ Tok::KwEnd, Tok::KwFinalization });
        else
            prog.main = blockBody();
        if (!accept(Tok::Dot))
            accept(Tok::Semi);
    } else if (accept(Tok::KwEnd)) {
        accept(Tok::Dot);
    }
    if (!at(Tok::End))
        failExpected(prog.hasMain ? "end of text" : "'begin'");
    // Reached only with the cursor on End, so leftover text is an error and not silently ignored.
    return prog;
}

std::vector<AStmtPtr> Parser::blockBody()
{
    expect(Tok::KwBegin);
    auto list = statementList({ Tok::KwEnd });
    expect(Tok::KwEnd);
    return list;
}

// Stops in front of the ender without consuming it, so the caller can see which one it was and
// must consume it. Empty statements are dropped, which allows "a;; b;".
std::vector<AStmtPtr> Parser::statementList(std::initializer_list<Tok> enders)
{
    std::vector<AStmtPtr> out;
    auto isEnder = [&] {
        for (Tok t : enders)
            if (at(t))
                return true;
        return false;
    };
    for (;;) {
        if (isEnder())
            break;
        AStmtPtr s = statement();
        if (s->kind != AStmt::Empty)
            out.push_back(std::move(s));
        if (accept(Tok::Semi))
            continue;
        // Also guards against an endless loop: an empty statement consumes nothing, so without a
        // semicolon or an ender the list has to fail. A stray else in a begin block ends here with
        // "';' expected but 'else' found".
        if (!isEnder())
            failExpected("';'");
        break;
    }
    return out;
}

AStmtPtr Parser::statement()
{
    Nest nest(*this);
    const SourcePos p = cur().pos;
    switch (cur().kind) {
    case Tok::Semi:
    case Tok::KwEnd:
    case Tok::KwUntil:
    case Tok::KwExcept:
    case Tok::KwFinally:
    // These tokens belong to the enclosing construct, so they are not consumed. "if a then else b"
    // thus gets an Empty statement as its then part, not a null one.
    case Tok::KwElse: return std::make_unique<AStmt>(AStmt::Empty, p);
    case Tok::KwBegin: {
        auto s = std::make_unique<AStmt>(AStmt::Compound, p);
        s->body = blockBody();
        return s;
    }
    case Tok::KwIf: {
        ++m_i;
        auto s = std::make_unique<AStmt>(AStmt::If, p);
        s->value = expr();
        expect(Tok::KwThen);
        s->then = statement();
        // An else goes to the nearest if, because the inner statement call sees it first.
        if (accept(Tok::KwElse))
            s->otherwise = statement();
        return s;
    }
    case Tok::KwWhile: {
        ++m_i;
        auto s = std::make_unique<AStmt>(AStmt::While, p);
        s->value = expr();
        expect(Tok::KwDo);
        s->then = statement();
        return s;
    }
    case Tok::KwRepeat: {
        ++m_i;
        auto s = std::make_unique<AStmt>(AStmt::Repeat, p);
        s->body = statementList({ Tok::KwUntil });
        expect(Tok::KwUntil);
        s->value = expr();
        return s;
    }
    case Tok::KwFor: {
        ++m_i;
        auto s = std::make_unique<AStmt>(AStmt::For, p);
        s->target = designator();
        expect(Tok::Assign);
        s->from = expr();
        if (accept(Tok::KwDownto))
            s->down = true;
        else
            expect(Tok::KwTo);
        s->to = expr();
        expect(Tok::KwDo);
        s->then = statement();
        return s;
    }
    case Tok::KwCase: {
        ++m_i;
        auto s = std::make_unique<AStmt>(AStmt::Case, p);
        s->value = expr();
        expect(Tok::KwOf);
        // In "1: if a then b; else c" the semicolon ends the branch, so the else stops this loop
        // and belongs to the case. Without the semicolon the if would already have taken it.
        while (!at(Tok::KwEnd) && !at(Tok::KwElse)) {
            ACaseBranch b;
            do {
                ASetElem e;
                e.lo = expr();
                if (accept(Tok::DotDot))
                    e.hi = expr();
                b.labels.push_back(std::move(e));
            } while (accept(Tok::Comma));
            expect(Tok::Colon);
            b.body = statement();
            s->branches.push_back(std::move(b));
            if (!accept(Tok::Semi))
                break;
        }
        if (accept(Tok::KwElse)) {
            // The else part may hold several statements without begin, so they are wrapped in a
            // Compound to fit the single otherwise slot.
            auto e = std::make_unique<AStmt>(AStmt::Compound, cur().pos);
            e->body = statementList({ Tok::KwEnd });
            s->otherwise = std::move(e);
        }
        expect(Tok::KwEnd);
        return s;
    }
    case Tok::KwWith: {
        ++m_i;
        auto s = std::make_unique<AStmt>(AStmt::With, p);
        do
            s->withs.push_back(expr());
        while (accept(Tok::Comma));
        expect(Tok::KwDo);
        s->then = statement();
        return s;
    }
    case Tok::KwTry: {
        ++m_i;
        // The body comes first because only the keyword after it tells which kind of statement
        // node to build.
        auto body = statementList({ Tok::KwExcept, Tok::KwFinally });
        if (accept(Tok::KwFinally)) {
            auto s = std::make_unique<AStmt>(AStmt::TryFinally, p);
            s->body = std::move(body);
            s->body2 = statementList({ Tok::KwEnd });
            expect(Tok::KwEnd);
            return s;
        }
        expect(Tok::KwExcept);
        auto s = std::make_unique<AStmt>(AStmt::TryExcept, p);
        s->body = std::move(body);
        if (at(Tok::KwOn)) {
            while (at(Tok::KwOn)) {
                AHandler h;
                h.pos = cur().pos;
                ++m_i;
                // The first name is the variable in "on E: EError do" but the class in "on EError
                // do"; the colon decides. In the second form var stays empty.
                QString first = ident();
                if (accept(Tok::Colon)) {
                    h.var = first;
                    h.className = ident();
                } else {
                    h.className = first;
                }
                expect(Tok::KwDo);
                h.body = statement();
                s->handlers.push_back(std::move(h));
                if (!accept(Tok::Semi))
                    break;
            }
            if (accept(Tok::KwElse)) {
                s->hasElse = true;
                s->body2 = statementList({ Tok::KwEnd });
            }
        } else {
            // A plain except block is stored like the else part after handlers. hasElse keeps
            // "except end", with an empty body2, distinct from handlers that have no else.
            s->hasElse = true;
            s->body2 = statementList({ Tok::KwEnd });
        }
        expect(Tok::KwEnd);
        return s;
    }
    case Tok::KwRaise: {
        ++m_i;
        auto s = std::make_unique<AStmt>(AStmt::Raise, p);
        // A bare raise leaves value null.
        if (!at(Tok::Semi) && !at(Tok::KwEnd) && !at(Tok::KwElse) && !at(Tok::KwUntil))
            s->value = expr();
        return s;
    }
    default: break;
    }
    if (at(Tok::Ident)) {
        // These three are ordinary identifiers, so the next token decides. "Break;" is the
        // statement, while "Break := 1" falls through to the assignment below. Only exit may carry
        // a parenthesis, and "Exit()" leaves value null.
        const QString l = cur().text.toLower();
        if (l == u"exit" || l == u"break" || l == u"continue") {
            const Tok next = peek().kind;
            if (next == Tok::Semi || next == Tok::KwEnd || next == Tok::KwElse || next == Tok::KwUntil || next == Tok::End
                || (l == u"exit" && next == Tok::LParen)) {
                ++m_i;
                auto s = std::make_unique<AStmt>(l == u"exit" ? AStmt::Exit : l == u"break" ? AStmt::Break : AStmt::Continue, p);
                if (s->kind == AStmt::Exit && accept(Tok::LParen)) {
                    if (!at(Tok::RParen))
                        s->value = expr();
                    expect(Tok::RParen);
                }
                return s;
            }
        }
    }
    // Target and call begin alike, so the designator is read first and ":=" decides. Text starting
    // with a number or a parenthesis fails in here, since a designator must open with an
    // identifier.
    AExprPtr d = designator();
    if (accept(Tok::Assign)) {
        auto s = std::make_unique<AStmt>(AStmt::Assign, p);
        s->target = std::move(d);
        s->value = expr();
        return s;
    }
    if (d->kind == AExpr::Literal || d->kind == AExpr::Binary)
        fail(QStringLiteral("Statement expected"), p);
    // "Foo;" and "Foo(1);" both become Call statements; in the first, value is a bare Name and not
    // a Call expression.
    auto s = std::make_unique<AStmt>(AStmt::Call, p);
    s->value = std::move(d);
    return s;
}

// Comparisons bind loosest, so "a = 1 and b = 2" is read as (a = (1 and b)) = 2, and scripts need
// parentheses around each comparison.
AExprPtr Parser::expr()
{
    Nest nest(*this);
    AExprPtr left = simple();
    for (;;) {
        BinOp op;
        switch (cur().kind) {
        case Tok::Eq: op = BinOp::Eq; break;
        case Tok::Ne: op = BinOp::Ne; break;
        case Tok::Lt: op = BinOp::Lt; break;
        case Tok::Le: op = BinOp::Le; break;
        case Tok::Gt: op = BinOp::Gt; break;
        case Tok::Ge: op = BinOp::Ge; break;
        case Tok::KwIn: {
            const SourcePos p = cur().pos;
            ++m_i;
            auto e = std::make_unique<AExpr>(AExpr::In, p);
            e->a = std::move(left);
            // A bracket right after 'in' is read straight into set, with setLiteral raised and b
            // left null; any other right side goes into b.
            if (accept(Tok::LBracket)) {
                e->setLiteral = true;
                e->set = setElements(Tok::RBracket);
            } else {
                e->b = simple();
            }
            left = std::move(e);
            continue;
        }
        default: return left;
        }
        left = joinOperator(op, false, std::move(left), &Parser::simple);
    }
}

AExprPtr Parser::joinOperator(BinOp op, bool logical, AExprPtr left, AExprPtr (Parser::*operand)())
{
    // The position must be taken before the cursor moves, so that the node points at the operator
    // and not at its right operand.
    auto e = std::make_unique<AExpr>(AExpr::Binary, cur().pos);
    ++m_i;
    e->op = op;
    e->logical = logical;
    e->a = std::move(left);
    // The operand comes from the next tighter level, which makes chains group to the left: 10 - 4
    // - 3 becomes (10 - 4) - 3 = 3. Reading it with the caller's own level would give 10 - (4 - 3)
    // = 9.
    e->b = (this->*operand)();
    return e;
}

AExprPtr Parser::simple()
{
    AExprPtr left = term();
    for (;;) {
        BinOp op;
        bool logical = false;
        switch (cur().kind) {
        case Tok::Plus: op = BinOp::Add; break;
        case Tok::Minus: op = BinOp::Sub; break;
        case Tok::KwOr:
            op = BinOp::Or;
            // Set for 'or' here and for 'and' in term, but not for xor.
            logical = true;
            break;
        case Tok::KwXor: op = BinOp::Xor; break;
        default: return left;
        }
        left = joinOperator(op, logical, std::move(left), &Parser::term);
    }
}

// Has 'and' at the level of multiplication, as Pascal does, so "a or b and c" groups as a or (b
// and c).
AExprPtr Parser::term()
{
    AExprPtr left = factor();
    for (;;) {
        BinOp op;
        bool logical = false;
        switch (cur().kind) {
        case Tok::Star: op = BinOp::Mul; break;
        case Tok::Slash: op = BinOp::Div; break;
        case Tok::KwDiv: op = BinOp::IntDiv; break;
        case Tok::KwMod: op = BinOp::Mod; break;
        case Tok::KwAnd:
            op = BinOp::And;
            logical = true;
            break;
        case Tok::KwShl: op = BinOp::Shl; break;
        case Tok::KwShr: op = BinOp::Shr; break;
        default: return left;
        }
        left = joinOperator(op, logical, std::move(left), &Parser::factor);
    }
}

AExprPtr Parser::factor()
{
    Nest nest(*this);
    const SourcePos p = cur().pos;
    switch (cur().kind) {
    case Tok::Int: {
        auto e = std::make_unique<AExpr>(AExpr::Literal, p);
        const int64_t v = cur().ival;
        // Literals that fit 32 bits are stored as int, larger ones as 64-bit. The sign is a
        // separate Unary node, so -2147483648 holds the literal 2147483648, one above INT32_MAX,
        // and takes the 64-bit form.
        e->value = v >= INT32_MIN && v <= INT32_MAX ? Variant(int(v)) : Variant(v);
        ++m_i;
        return e;
    }
    case Tok::Real: {
        auto e = std::make_unique<AExpr>(AExpr::Literal, p);
        e->value = Variant(cur().rval);
        ++m_i;
        return e;
    }
    case Tok::String: {
        AExprPtr e = std::make_unique<AExpr>(AExpr::Literal, p);
        e->value = Variant(cur().text);
        ++m_i;
        // Lets a string constant be indexed directly, as in 'abc'[1]; each further bracket wraps
        // the result so far.
        while (at(Tok::LBracket)) {
            const SourcePos q = cur().pos;
            ++m_i;
            auto ix = std::make_unique<AExpr>(AExpr::Index, q);
            ix->a = std::move(e);
            ix->args = argList(Tok::RBracket);
            e = std::move(ix);
        }
        return e;
    }
    case Tok::KwNil:
        ++m_i;
        return std::make_unique<AExpr>(AExpr::Nil, p);
    case Tok::KwNot: {
        ++m_i;
        auto e = std::make_unique<AExpr>(AExpr::Unary, p);
        e->isNot = true;
        // Takes a single factor, so "not a and b" means (not a) and b. The minus sign below works
        // the same way.
        e->a = factor();
        return e;
    }
    case Tok::Minus: {
        ++m_i;
        auto e = std::make_unique<AExpr>(AExpr::Unary, p);
        e->a = factor();
        return e;
    }
    case Tok::Plus:
        ++m_i;
        // A leading plus leaves no node in the tree.
        return factor();
    case Tok::LParen: {
        ++m_i;
        // Parentheses leave no node either; grouping survives only in the shape of the tree.
        AExprPtr e = expr();
        expect(Tok::RParen);
        // (expr).Member, (expr)[i]
        while (at(Tok::Dot) || at(Tok::LBracket)) {
            const SourcePos q = cur().pos;
            if (accept(Tok::Dot)) {
                auto m = std::make_unique<AExpr>(AExpr::Member, q);
                m->name = ident();
                m->a = std::move(e);
                e = std::move(m);
            } else {
                ++m_i;
                auto ix = std::make_unique<AExpr>(AExpr::Index, q);
                ix->a = std::move(e);
                ix->args = argList(Tok::RBracket);
                e = std::move(ix);
            }
        }
        return e;
    }
    case Tok::LBracket: {
        ++m_i;
        auto e = std::make_unique<AExpr>(AExpr::ArrayLit, p);
        e->set = setElements(Tok::RBracket);
        return e;
    }
    case Tok::At:
        ++m_i;
        // The address operator is dropped, so "@Handler" gives the same tree as "Handler".
        return factor();
    case Tok::Ident: return designator();
    default: failExpected("Expression");
    }
}

// Builds the chain from the inside out, each suffix wrapping what was read before: "a.b(1)[2]"
// becomes Index(Call(Member(Name a, b), 1), 2). A caret is consumed without a node, so "p^.x"
// equals "p.x".
AExprPtr Parser::designator()
{
    const SourcePos p = cur().pos;
    auto e = std::make_unique<AExpr>(AExpr::Name, p);
    e->name = ident();
    AExprPtr cur_ = std::move(e);
    for (;;) {
        const SourcePos q = cur().pos;
        if (accept(Tok::Dot)) {
            auto m = std::make_unique<AExpr>(AExpr::Member, q);
            m->name = ident();
            m->a = std::move(cur_);
            cur_ = std::move(m);
        } else if (accept(Tok::LParen)) {
            auto c = std::make_unique<AExpr>(AExpr::Call, q);
            c->a = std::move(cur_);
            c->args = argList(Tok::RParen);
            cur_ = std::move(c);
        } else if (accept(Tok::LBracket)) {
            auto ix = std::make_unique<AExpr>(AExpr::Index, q);
            ix->a = std::move(cur_);
            ix->args = argList(Tok::RBracket);
            cur_ = std::move(ix);
        } else if (accept(Tok::Caret)) {
        } else {
            return cur_;
        }
    }
}

// An immediate closing token gives an empty list, so "f()" is a Call with no arguments. After a
// comma another expression is required, which makes "f(1,)" an error.
std::vector<AExprPtr> Parser::argList(Tok close)
{
    std::vector<AExprPtr> out;
    if (accept(close))
        return out;
    do
        out.push_back(expr());
    while (accept(Tok::Comma));
    expect(close);
    return out;
}

// Works like argList, but an element may be a range: "[1, 3..5]" gives two elements, the first
// with a null hi.
std::vector<ASetElem> Parser::setElements(Tok close)
{
    std::vector<ASetElem> out;
    if (accept(close))
        return out;
    do {
        ASetElem e;
        e.lo = expr();
        if (accept(Tok::DotDot))
            e.hi = expr();
        out.push_back(std::move(e));
    } while (accept(Tok::Comma));
    expect(close);
    return out;
}

} // namespace

// The temporary Parser and its tokens are gone after this statement; the tree holds its own
// strings and nodes.
AProgram parseProgram(const QString& text) { return Parser(text).program(); }

AExprPtr parseExpression(const QString& text) { return Parser(text).expressionOnly(); }

} // namespace vmo::script::delphi
