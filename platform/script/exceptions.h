#pragma once
// Exception objects of scripts: Exception and its standard descendants, as values with
// Message and ClassName. "on E: EMathError do" matches by this class tree.

#include "platform/rtti/dispatch.h"

namespace vmo::script {

class ExceptionObject : public rtti::Dispatch {
public:
    ExceptionObject(QString cls, QString message) : m_class(std::move(cls)), m_message(std::move(message)) { }
    QString className() const override { return m_class; }
    const QString& message() const { return m_message; }
    bool lookup(const QString& name, rtti::MemberRef& ref) override;
    Variant get(const rtti::MemberRef& ref, rtti::CallArgs& args) override;
    void set(const rtti::MemberRef& ref, rtti::CallArgs& args, const Variant& value) override;
    const void* shapeKey() const override { return &s_shape; }
    QString description() const override { return m_class + QStringLiteral(": ") + m_message; }

private:
    static const int s_shape;
    QString m_class;
    QString m_message;
};

// The class reference of an exception class (Exception.Create('...')).
class ExceptionClass : public rtti::Dispatch {
public:
    explicit ExceptionClass(QString cls) : m_class(std::move(cls)) { }
    QString className() const override { return m_class; }
    bool lookup(const QString& name, rtti::MemberRef& ref) override;
    Variant get(const rtti::MemberRef& ref, rtti::CallArgs& args) override;

private:
    QString m_class;
};

Variant makeExceptionObject(const QString& cls, const QString& message);
// The known exception class of that name (its spelling), or empty.
QString exceptionClassName(const QString& name);
// cls is ancestor or the same class.
bool exceptionInherits(const QString& cls, const QString& ancestor);

} // namespace vmo::script
