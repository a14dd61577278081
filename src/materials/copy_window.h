#pragma once

#include "materials/materials.h"
#include "platform/window_layer.h"

namespace tarvelle::materials {

// The column of buttons shown in the bottom-right corner after a post: each
// puts one of the article's materials on the clipboard (the body also opens
// in the reader window); the last brings the main window back.
class MaterialCopyWindow : public platform::LayerWindow {
    Q_OBJECT
public:
    MaterialCopyWindow();

    // The materials the buttons copy.
    void setMaterials(ArticleMaterials materials);
    const ArticleMaterials& materials() const { return m_materials; }

    void created() override;
    // However it closes (返回, Esc, its close request), the main window comes back.
    void willBeDestroyed() override;

protected:
    void placeAgain() override;

private:
    void goBack();

    ArticleMaterials m_materials;
};

void RegisterMaterialCopyWindow();

}  // namespace tarvelle::materials
