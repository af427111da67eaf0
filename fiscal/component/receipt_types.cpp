/*
 * Converts money between doubles and whole hundredths, keeps the lines of a visit, and compares or
 * copies items and articles. TVisit owns its TItem objects, while the free functions below work on
 * items and articles from anywhere.
 */
#include "fiscal/component/receipt_types.h"

#include <cmath>

namespace vmo::fiscal {

// Rounds to nearest, halves away from zero. 19.99 * 100 comes out just below 1999 in binary, so
// truncating would lose a kopeck.
int64_t toKopecks(double amount) { return std::llround(amount * 100.0); }
double fromKopecks(int64_t kopecks) { return double(kopecks) / 100.0; }

TItem* TVisit::addItem(const QString& name, double price, double quantity, int group)
{
    auto item = std::make_unique<TItem>();
    item->FName = name;
    item->FFPrice = price;
    item->FQuantity = quantity;
    item->FGroup = group;
    // The visit owns the item. The returned pointer survives later additions, because the vector
    // moves only the unique_ptr, but it dangles after Clear.
    m_items.push_back(std::move(item));
    return m_items.back().get();
}

void TVisit::Clear()
{
    Total = SubTotalSum = SubTotalPercent = 0;
    PaymentType = QLatin1Char('-');
    Comment.clear();
    m_items.clear();
}

namespace {

int compareNamePrice(const QString& n1, double p1, const QString& n2, double p2)
{
    // The result tells only equal from different. It gives no order, so it cannot drive a sort.
    return std::fabs(p1 - p2) < 0.00001 && n1.compare(n2, Qt::CaseInsensitive) == 0 ? 0 : -1;
}

} // namespace

int CompareItems(const TItem& a, const TItem& b) { return compareNamePrice(a.FName, a.FFPrice, b.FName, b.FFPrice); }
int CompareItems(const TItem& a, const TArticle& b) { return compareNamePrice(a.FName, a.FFPrice, b.name, b.price); }
int CompareItems(const TArticle& a, const TItem& b) { return compareNamePrice(a.name, a.price, b.FName, b.FFPrice); }
int CompareItems(const TArticle& a, const TArticle& b) { return compareNamePrice(a.name, a.price, b.name, b.price); }

bool CompareArticles(const TArticle& a, const TArticle& b)
{
    return a.number == b.number && std::fabs(a.price - b.price) <= 0.00001 && a.name == b.name;
}

void CopyItemFromTo(const TItem& from, TItem& to)
{
    // Copied field by field because a QObject has no copy assignment; a field added to TItem must
    // be added here too.
    to.FTypeOfPayment = from.FTypeOfPayment;
    to.FGroup = from.FGroup;
    to.FCode = from.FCode;
    to.FFPrice = from.FFPrice;
    to.FDiscountSum = from.FDiscountSum;
    to.FDiscountPercent = from.FDiscountPercent;
    to.FName = from.FName;
    to.FQuantity = from.FQuantity;
}

void CopyItemToArticle(const TItem& item, TArticle& article)
{
    // The article's used flag is left as it was.
    article.number = item.FCode;
    article.price = item.FFPrice;
    article.name = item.FName;
}

} // namespace vmo::fiscal
