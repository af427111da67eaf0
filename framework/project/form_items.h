#pragma once
// Items with a form: the form kinds (TFormItem), the event dialog kind (TEventItem) and the
// data module kind (TDataModuleItem).

#include "framework/project/project_item.h"

namespace vmo::kx {

class TFormItem : public TProjectItem {
    Q_OBJECT
public:
    TFormItem();
    bool CanCreateChild(const Guid& classId) override;
    HRESULT Load() override;
    HRESULT RunTest() override; // shows the form
    HRESULT StopTest() override; // closes it
    HRESULT Run() override;      // runs the script, then shows the form (form_item_run.cpp)

protected:
    void AfterLoad() override;
};

class TEventItem : public TProjectItem {
    Q_OBJECT
public:
    TEventItem();
    bool CanCreateChild(const Guid& classId) override;
    HRESULT Load() override;
    HRESULT RunTest() override;
    HRESULT StopTest() override;
    HRESULT Run() override; // runs the script, then shows the form (form_item_run.cpp)

protected:
    void AfterLoad() override;
};

class TDataModuleItem : public TProjectItem {
    Q_OBJECT
public:
    TDataModuleItem();
    HRESULT InitAttributes() override; // AutoLoad true, then the attributes are written

protected:
    void AfterLoad() override;
};

} // namespace vmo::kx
