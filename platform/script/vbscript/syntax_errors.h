/*
 * Names the error numbers in an unscoped enum with `int` as its base, so a name such as
 * `ExpectedThen` passes as a plain number without a cast, while the namespace keeps the names
 * contained. The numbering has gaps, for example none at 1027, so it cannot serve as a dense table
 * index.
 */
#pragma once
// The numbers of VBScript's compilation errors, as the language reports them.

namespace vmo::script::vbscript::syntax {

enum : int {
    SyntaxError = 1002,
    ExpectedLParen = 1005,
    ExpectedRParen = 1006,
    ExpectedRBracket = 1007,
    ExpectedIdentifier = 1010,
    ExpectedEq = 1011,
    ExpectedIf = 1012,
    ExpectedTo = 1013,
    ExpectedEnd = 1014,
    ExpectedFunction = 1015,
    ExpectedSub = 1016,
    ExpectedThen = 1017,
    ExpectedWend = 1018,
    ExpectedLoop = 1019,
    ExpectedNext = 1020,
    ExpectedCase = 1021,
    ExpectedSelect = 1022,
    ExpectedExpression = 1023,
    ExpectedStatement = 1024,
    ExpectedEndOfStatement = 1025,
    ExpectedIntegerConstant = 1026,
    ExpectedWhileUntil = 1028,
    ExpectedWith = 1029,
    InvalidCharacter = 1032,
    UnterminatedString = 1033,
    InvalidMe = 1037,
    InvalidExit = 1039,
    NameRedefined = 1041,
    ParenthesesOnSubCall = 1044,
    ExpectedLiteralConstant = 1045,
    ExpectedIn = 1046,
    ClassesUnsupported = 1047,
};

} // namespace vmo::script::vbscript::syntax
