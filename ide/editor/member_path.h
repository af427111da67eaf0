#pragma once
// The names an expression before the caret is made of, as the member list needs them:
// "Data.Goods.Fi|" gives Data, Goods (the word being typed is not one of them). Calls and
// indexes between the names are passed over ("Data.Goods.FieldByName('NAME').|" gives
// Data, Goods, FieldByName); strings and comments are read as the language's scheme says.

#include "ide/editor/scheme_tokenizer.h"

#include <QStringList>
#include <QStringView>

namespace vmo::ide {

// The names before the last full stop that precedes the caret (at `column` of `line`);
// empty when no full stop ends an expression there.
QStringList memberPathBefore(QStringView line, int column, const SchemeTokenizer& tokenizer);

} // namespace vmo::ide
