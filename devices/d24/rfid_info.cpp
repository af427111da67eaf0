/*
 * Lets scripts read and write the fields of a queue item by name, through one table of getters and
 * setters. The table serves the registered record type, the live reference that reaches into an
 * item, and the copy from a script value back into an item. A reference keeps a plain pointer and
 * a weak mark of the item's life, and tests the mark before each access. startMs and crcMs are not
 * in the table, so scripts work with the wall-clock times and leave the monotonic ones untouched.
 */
#include "devices/d24/rfid_info.h"

#include "platform/rtti/dispatch.h"
#include "platform/rtti/record_types.h"
#include "platform/rtti/registration.h"
#include "platform/vcl/graphics.h"

#include <array>
#include <cmath>
#include <functional>

namespace vmo::devices {

namespace {

const QString kTypeName = QStringLiteral("TRFidInfo");

// Times become a fraction of a day: 06:00 is 21600000 / 86400000 = 0.25. An invalid time gives
// 0.0, which a script cannot tell from midnight.
Variant timeValue(const QTime& t) { return Variant::fromDate(t.isValid() ? t.msecsSinceStartOfDay() / 86400000.0 : 0.0); }

QTime timeOf(const Variant& v)
{
    const double d = v.isEmptyOrNull() ? 0.0 : v.toDate();
    const double fraction = d - std::floor(d);
    // The date part is already gone: 45000.25 leaves 0.25, which is 06:00. The remainder is needed
    // because a fraction just below 1 can round up to 86400000, which is no valid time of day; it
    // wraps to midnight.
    return QTime::fromMSecsSinceStartOfDay(int(std::llround(fraction * 86400000.0)) % 86400000);
}

Variant pictureValue(const D24Item& item) { return item.picture ? rtti::VarFromObject(item.picture.get()) : Variant::null(); }

// The item gets its own copy, so the script's picture stays with its owner. Nil or an empty value
// drops the picture; a value of another kind raises and leaves the old one in place.
void setPicture(D24Item& item, const Variant& v)
{
    QObject* obj = v.isObject() ? rtti::VarToObject(v) : nullptr;
    if (!obj) {
        if (!v.isEmptyOrNull() && !v.isObject())
            throw rtti::Error(QStringLiteral("Img: a picture or nil expected"));
        item.picture.reset();
        return;
    }
    // Writing back the picture the item already holds must not replace it, since that would delete
    // the object other script values may still refer to.
    if (obj == item.picture.get())
        return;
    auto* source = qobject_cast<vcl::Picture*>(obj);
    if (!source)
        throw rtti::Error(QStringLiteral("Img: a picture or nil expected"));
    // The copy is finished before the item's picture is replaced, so a failing assign leaves the
    // item as it was.
    auto copy = std::make_unique<vcl::Bitmap>();
    copy->assign(source);
    item.picture = std::move(copy);
}

struct Field {
    const char* name;
    const char* type;
    std::function<Variant(const D24Item&)> get;
    std::function<void(D24Item&, const Variant&)> set;
};

// The member pointer is a template argument, so the two lambdas capture nothing and one line in
// the table covers a string field.
template <QString D24Item::*M>
Field text(const char* name)
{
    return { name, "String", [](const D24Item& i) { return Variant(i.*M); }, [](D24Item& i, const Variant& v) { i.*M = v.toString(); } };
}

// In the order of the record.
const std::array<Field, 14>& fields()
{
    static const std::array<Field, 14> table = {
        text<&D24Item::ip>("IP"),
        text<&D24Item::deviceType>("DeviceType"),
        text<&D24Item::card>("Cardnumber"),
        text<&D24Item::device>("Device"),
        text<&D24Item::status>("Status"),
        text<&D24Item::statusHard>("StatusHard"),
        text<&D24Item::infoMess>("InfoMess"),
        Field { "Starttime", "TDateTime", [](const D24Item& i) { return timeValue(i.startTime); },
                [](D24Item& i, const Variant& v) { i.startTime = timeOf(v); } },
        Field { "Img", "TBitmap", pictureValue, setPicture },
        Field { "sys", "Integer", [](const D24Item& i) { return Variant(i.sys); }, [](D24Item& i, const Variant& v) { i.sys = v.toInt(); } },
        text<&D24Item::command>("Command"),
        text<&D24Item::crc>("CRC"),
        Field { "Finish", "Boolean", [](const D24Item& i) { return Variant(i.finish); }, [](D24Item& i, const Variant& v) { i.finish = v.toBool(); } },
        Field { "CRCtime", "TDateTime", [](const D24Item& i) { return timeValue(i.crcTime); },
                [](D24Item& i, const Variant& v) { i.crcTime = timeOf(v); } },
    };
    return table;
}

// Names match without regard to case, as script identifiers do. The result is a position in the
// table, or -1 for an unknown name.
int fieldIndex(const QString& name)
{
    for (size_t k = 0; k < fields().size(); ++k)
        if (name.compare(QLatin1String(fields()[k].name), Qt::CaseInsensitive) == 0)
            return int(k);
    return -1;
}

// A script value standing for a queue item it does not own.
class ItemReference : public rtti::Dispatch {
public:
    explicit ItemReference(D24Item& item) : m_item(&item), m_alive(item.alive) { }
    QString className() const override { return kTypeName; }
    bool isAlive() const override { return !m_alive.expired(); }
    bool lookup(const QString& name, rtti::MemberRef& ref) override
    {
        const int k = fieldIndex(name);
        if (k < 0)
            return false;
        ref = rtti::MemberRef { rtti::MemberKind::Property, k, nullptr };
        return true;
    }
    Variant get(const rtti::MemberRef& ref, rtti::CallArgs&) override { return fields().at(size_t(ref.index)).get(item()); }
    void set(const rtti::MemberRef& ref, rtti::CallArgs&, const Variant& value) override { fields().at(size_t(ref.index)).set(item(), value); }
    // Every reference answers the address of the one static table, since an index found by lookup
    // on one item means the same field on any other.
    const void* shapeKey() const override { return &fields(); }
    std::vector<rtti::MemberDescription> members() const override
    {
        std::vector<rtti::MemberDescription> out;
        for (const Field& f : fields())
            out.push_back({ QString::fromLatin1(f.name), rtti::MemberKind::Property });
        return out;
    }

private:
    D24Item& item() const
    {
        if (m_alive.expired())
            throw rtti::Error(QStringLiteral("The queue item of this TRFidInfo value is gone"));
        return *m_item;
    }
    D24Item* m_item;
    std::weak_ptr<const char> m_alive;
};

} // namespace

void registerRFidInfoType()
{
    rtti::RecordTypeInfo info;
    info.name = kTypeName;
    for (const Field& f : fields())
        info.fields.push_back({ QString::fromLatin1(f.name), rtti::parseType(QString::fromLatin1(f.type)) });
    rtti::registerRecordType(std::move(info));
}

Variant ConvertTRFidInfoToVariant(D24Item& item) { return Variant(ObjectPtr(std::make_shared<ItemReference>(item))); }

// Takes both a record and a live reference, as they share the class name. Fields are copied one by
// one in table order, so an error halfway leaves the earlier ones already written. A name the
// source lacks keeps the item's value.
void ConvertVariantToTRFidInfo(const Variant& value, D24Item& item)
{
    rtti::Dispatch* d = rtti::dispatchOf(value);
    if (!d || d->className().compare(kTypeName, Qt::CaseInsensitive) != 0)
        throw rtti::Error(QStringLiteral("Incompatible types: '%1' and '%2'").arg(kTypeName, value.typeName()));
    rtti::CallArgs none(nullptr, 0);
    for (const Field& f : fields()) {
        rtti::MemberRef ref;
        if (d->lookup(QString::fromLatin1(f.name), ref))
            f.set(item, d->get(ref, none));
    }
}

} // namespace vmo::devices
