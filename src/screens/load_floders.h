// LoadFloders: the exercise list of the chosen sub-category. The outer level lists the
// sub-category's groups and exercises; tapping a group opens the inner level, which lists that
// group's members (and the sub-category's exercises). Exercises and members carry an animated
// thumbnail and open the preview. Every visit builds the list anew from the Utility values.
//
// A tap acts by the tapped row's own kind: a group row opens its group; an exercise or member row
// opens the preview. (Utility::btncount is still kept as the list-wide mode the rows leave.)
#pragma once

#include "engine/ui/button.h"
#include "engine/ui/list_view.h"
#include "src/screens/content_pack.h"
#include "src/screens/content_screen.h"

#include <string>
#include <vector>

namespace raro::app {

class LoadFloders : public ContentScreen {
public:
    static constexpr const char* kGroupRowFrame = "ui_button_1.png";
    static constexpr const char* kExerciseRowFrame = "ui_button_2.png"; // exercise and member rows
    static constexpr float kThumbnailScale = 0.5f;
    static constexpr std::size_t kLongTitle = 16; // characters; a longer title gets a smaller font

    enum class RowKind { Group, Exercise, Member };

    static RefPtr<Scene> createScene() { return sceneWithLayer<LoadFloders>(); }
    bool init() override;
    const char* typeName() const override { return "LoadFloders"; }

    ListView* getListView() const { return listView; }
    // Seconds per picture of the thumbnail of the preview record at this position; 0: no animation.
    static float thumbnailDelay(std::size_t position);

protected:
    bool onTap(Node* sender) override;
    void goBack() override;
    const char* placementName() const override { return "GameScene"; }

private:
    Button* addRow(RowKind kind, const std::string& name, const std::string& shownTitle, int tag);
    void addGroupRow(const std::string& title, int tag);
    void addExerciseRow(const std::string& title, int tag);
    void addMemberRow(const std::string& title, int tag);
    void addThumbnail(Button* row, const std::string& folder, const std::string& key);

    std::string categoryName;
    std::string memberTitle;
    ListView* listView { nullptr }; // owned by the scene graph
    std::shared_ptr<const ContentPack::PreviewList> m_previews;
    struct Row {
        const Node* node;
        RowKind kind;
        int32_t firstEntry; // the row's first entry in Utility::_eximgString; -1: none
    };
    const Row* rowOf(const Node* node) const; // null for a node that is no row
    std::vector<Row> m_rows;                  // in list order; looked up only on a tap
};

}
