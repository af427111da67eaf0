#pragma once
// What the designer tests share: an offscreen widget application with every class of the
// framework registered in the development environment's mode, private configuration
// folders, forms to design, and screenshots kept as artifacts.

#include "ide/designer/design_model.h"
#include "ide/designer/designer_widget.h"

#include "platform/base/testing/qt_printers.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace vmo::vcl {
class Form;
}

namespace vmo::ide::test {

class DesignerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new form (design state) read from component text; an empty body gives a bare form.
    vcl::Component* makeRoot(const QString& className, const QString& body = QString());
    // A designer widget over root, shown offscreen at a fixed size.
    DesignerWidget* openDesigner(vcl::Component* root, const DesignerWidget::Options& options = {});
    DesignModel* model() const { return m_designer ? m_designer->model() : nullptr; }
    QString path(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    std::unique_ptr<DesignerWidget> m_designer;
    std::vector<std::unique_ptr<vcl::Component>> m_roots;
};

// Component text with its header line.
QByteArray componentText(const QString& body);
// Keeps a screenshot of w in the artifacts folder; checks that something was drawn.
void saveArtifact(QWidget* w, const QString& name);
// Events waiting in the queue (deferred deletions, posted rebuilds).
void processEvents();

} // namespace vmo::ide::test
