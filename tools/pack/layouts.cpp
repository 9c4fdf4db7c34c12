/*
 * Builds the demo's screens and popups as trees of VariantMap nodes and turns each tree into JSON
 * text. Small helpers make one kind of node each, withChildren nests them, and document wraps the
 * finished root, with a timeline where there is one, into the string a layout function returns. No
 * state is kept between calls, and the writing to disk is left to writePackTree. Art is referred
 * to by name only, so the frame and picture names here must match those pack_builder.cpp writes.
 */
#include "tools/pack/layouts.h"

#include "engine/base/variant.h"
#include "engine/services/json_text.h"

namespace raro::pack {

namespace {

using raro::Variant;
using raro::VariantMap;
using raro::VariantVector;

// The space all positions and sizes are given in. It equals the size the backgrounds are drawn for
// in pack_builder.cpp, and the same layout text goes into each resolution class, so these numbers
// are not scaled.
constexpr float kWidth = 1152, kHeight = 2048;
const char* kFont = "fonts/arial.ttf";

// A two-element array, used alike for positions, sizes, anchors, scale keys and the first and last
// frame of a clip.
Variant pair(float a, float b)
{
    return Variant(VariantVector { Variant(a), Variant(b) });
}

VariantMap node(const char* type, const std::string& name, float x, float y)
{
    return { { "type", type }, { "name", name }, { "position", pair(x, y) } };
}

// Works on its own copy of the map: a caller that wants the children in its variable must assign
// the result back. An existing "children" entry is replaced, not extended.
VariantMap withChildren(VariantMap map, VariantVector children)
{
    map["children"] = Variant(std::move(children));
    return map;
}

// Names a picture file of its own through "file"; framePicture names a picture inside a sprite
// sheet through "frame". Mixing them up would send the name to the wrong key.
VariantMap picture(const std::string& name, const std::string& file, float x, float y)
{
    VariantMap map = node("Sprite", name, x, y);
    map["file"] = file;
    return map;
}

VariantMap framePicture(const std::string& name, const std::string& frame, float x, float y)
{
    VariantMap map = node("Sprite", name, x, y);
    map["frame"] = frame;
    return map;
}

VariantMap text(const std::string& name, const std::string& caption, float size, float x, float y, VariantVector colour)
{
    VariantMap map = node("Text", name, x, y);
    map["text"] = caption;
    map["font"] = kFont;
    map["fontSize"] = size;
    map["hAlign"] = "center";
    map["vAlign"] = "center";
    map["textColor"] = Variant(std::move(colour));
    return map;
}

VariantVector white() { return { Variant(255), Variant(255), Variant(255) }; }

// A button from a sheet frame, with a centred caption child "label" and its bounds box.
VariantMap button(const std::string& name, const std::string& frame, float x, float y, float w, float h,
                  const std::string& caption, float captionSize)
{
    VariantMap map = node("Button", name, x, y);
    // One frame serves all three states, so the demo buttons look the same when pressed or
    // disabled.
    map["normal"] = frame;
    map["pressed"] = frame;
    map["disabled"] = frame;
    map["source"] = "frame";
    // An empty caption gives a button with neither "label" nor "labelBounds". It is used where the
    // art carries its own words or sign, as the category buttons do, and captionSize is then
    // unused.
    if (caption.empty())
        return map;
    // The bounds share the label's centre and cover 80% of the width and 70% of the height: a 700
    // by 180 answer button gets its label at 350, 90 and bounds of 560 by 126.
    VariantMap bounds = node("Node", "labelBounds", w / 2, h / 2);
    bounds["anchor"] = pair(0.5f, 0.5f);
    bounds["size"] = pair(w * 0.8f, h * 0.7f);
    return withChildren(map, { Variant(text("label", caption, captionSize, w / 2, h / 2, white())), Variant(bounds) });
}

VariantMap container(VariantVector children)
{
    // Centred at 576, 1024 with a middle anchor and the full size, the container covers exactly
    // the screen, so its children use the same coordinates as the screen itself.
    VariantMap map = node("Node", "container_Node", kWidth / 2, kHeight / 2);
    map["anchor"] = pair(0.5f, 0.5f);
    map["size"] = pair(kWidth, kHeight);
    return withChildren(map, std::move(children));
}

std::string document(VariantMap root, VariantMap timeline = {})
{
    VariantMap file { { "type", "raro-layout" }, { "version", 1 }, { "root", Variant(std::move(root)) } };
    // A layout without animation gets no "timeline" key at all, rather than an empty one.
    if (!timeline.empty())
        file["timeline"] = Variant(std::move(timeline));
    return raro::toJsonText(Variant(file)) + "\n";
}

VariantMap screenRoot(VariantVector children)
{
    VariantMap root = node("Node", "root", 0, 0);
    root["size"] = pair(kWidth, kHeight);
    return withChildren(root, std::move(children));
}

// Shared by the gender, age and level screens. The tags run parallel to the answers, so there must
// be at least one tag for each answer; a negative tag means the button gets none.
std::string question(const std::string& background, const std::string& file, const std::string& caption,
                     const std::vector<std::pair<std::string, std::string>>& answers, const std::vector<int>& tags)
{
    VariantVector children { Variant(picture(background, file, kWidth / 2, kHeight / 2)),
                             Variant(text("txtQuestion", caption, 84, kWidth / 2, 1560, white())) };
    for (std::size_t i = 0; i < answers.size(); ++i) {
        // Answers are stacked downwards in steps of 260: the first at 1200, the second at 940, the
        // third at 680. With a height of 180 that leaves gaps of 80. A fifth would be centred at
        // 160, near the bottom edge.
        VariantMap answer = button(answers[i].first, "btn_answer.png", kWidth / 2, 1200 - 260 * static_cast<float>(i), 700, 180,
                                   answers[i].second, 64);
        if (tags[i] >= 0)
            answer["tag"] = tags[i];
        children.push_back(Variant(answer));
    }
    return document(screenRoot({ Variant(container(children)) }));
}

VariantVector key(int frame, Variant value)
{
    // A key is the array of frame number and value; the value may itself be a pair, as for scale.
    return { Variant(frame), std::move(value) };
}

VariantMap track(const std::string& nodeName, const char* property, VariantVector keys)
{
    return { { "node", nodeName }, { "property", property }, { "keys", Variant(std::move(keys)) } };
}

}

std::string getstartedLayout()
{
    const char* titles[] = { "Welcome to Raro", "Move every day", "Breathe and relax", "Your plan, your pace" };
    const char* lines[] = { "Yoga for body and mind", "Short routines for every level", "Meditation that fits a break",
                            "Tell us a little about you" };
    VariantVector pages;
    // The count of 4 is tied to the two arrays above and to the four Getstarted pictures that
    // writePackTree draws. Numbers start at 1, so index 0 gives "screen_1" and "Getstarted_1.png".
    for (int i = 0; i < 4; ++i) {
        std::string number = std::to_string(i + 1);
        VariantMap page = node("Node", "screen_" + number, 0, 0);
        page["size"] = pair(kWidth, kHeight);
        pages.push_back(Variant(withChildren(page, {
            Variant(picture("page_bg", "Getstarted_" + number + ".png", kWidth / 2, kHeight / 2)),
            Variant(text("txtTitle", titles[i], 88, kWidth / 2, 1450, white())),
            Variant(text("txtLine", lines[i], 56, kWidth / 2, 1300, white())),
        })));
    }
    VariantMap pageView = node("PageView", "getstarted", 0, 0);
    pageView["size"] = pair(kWidth, kHeight);
    pageView["indicator"] = true;
    pageView = withChildren(pageView, pages);
    // The two buttons are siblings of the page view, not children of a page, so they belong to no
    // single page. Their centres, 310 and 842, lie 266 to either side of the middle, 576.
    return document(screenRoot({ Variant(container({
        Variant(pageView),
        Variant(button("btnSkip", "btn_skip.png", 310, 220, 420, 150, "Next", 60)),
        Variant(button("btnStart", "btn_start.png", 842, 220, 420, 150, "Start", 60)),
    })) }));
}

std::string genderLayout()
{
    // The only question whose answers carry tags: 1 for "btnMale" and 2 for "btnFemale". The
    // screens look nodes up by name and tag, so the captions can change freely but these cannot.
    return question("gamebg", "GenderBG.png", "Who is practising?", { { "btnMale", "Male" }, { "btnFemale", "Female" } }, { 1, 2 });
}

std::string ageLayout()
{
    return question("menubg", "AgeBG.png", "How old are you?",
                    { { "btnTeenage", "Teenage" }, { "btnAdult", "Adult" }, { "btnOldAge", "Older adult" } }, { -1, -1, -1 });
}

std::string levelLayout()
{
    // Node name and caption are separate: "btnBegineer" is the name to look up, "Beginner" the
    // words shown. Changing the spelling of the name alone would break the lookup.
    return question("bg", "LevelBG.png", "Your experience?",
                    { { "btnBegineer", "Beginner" }, { "btnIntermediate", "Intermediate" }, { "btnAdvanced", "Advanced" } },
                    { -1, -1, -1 });
}

std::string mainSceneLayout()
{
    // The width of 1000 leaves 76 on each side of 1152. Four items of 330 with three margins of 40
    // take 1440, which fits the height of 1480 without scrolling.
    VariantMap list = node("ListView", "ListView_1", 76, 170);
    list["size"] = pair(1000, 1480);
    list["itemsMargin"] = 40;
    list["clipping"] = true;
    VariantVector buttons;
    for (const char* name : { "Beauty", "Fitness", "Health", "Meditation" }) {
        std::string lower = name;
        for (auto& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        buttons.push_back(Variant(button(std::string("btn_") + name, "cat_" + lower + ".png", 0, 0, 1000, 330, "", 0)));
    }
    list = withChildren(list, buttons);
    return document(screenRoot({ Variant(container({
        Variant(picture("Mainmenu_BG_1", "MainScene_BG.png", kWidth / 2, kHeight / 2)),
        Variant(list),
    })) }));
}

std::string settingsLayout()
{
    // The panel is placed relative to the settings icon at 0, 0, and its children relative to the
    // panel: the background sits at 100, 310, half of 200 by 620, and the buttons follow 150
    // apart.
    VariantMap panel = node("Node", "Panel_1", -40, -420);
    panel["anchor"] = pair(0.5f, 0.5f);
    panel["size"] = pair(200, 620);
    panel["visible"] = false;
    panel = withChildren(panel, {
        Variant(framePicture("panel_bg", "panel_bg.png", 100, 310)),
        Variant(button("btn_Change", "set_change.png", 100, 540, 130, 130, "", 0)),
        Variant(button("btn_Like", "set_like.png", 100, 390, 130, 130, "", 0)),
        Variant(button("btn_More", "set_more.png", 100, 240, 130, 130, "", 0)),
        Variant(button("btn_Share", "set_share.png", 100, 90, 130, 130, "", 0)),
    });
    VariantMap root = withChildren(node("Node", "Settings", 0, 0),
                                   { Variant(framePicture("settings_icon", "settings.png", 0, 0)), Variant(panel) });
    // Appear plays frames 0 to 20 and Disappear 20 to 40, so they meet at the fully open state:
    // scale 1, opacity 255. The "visible" keys turn the panel on at frame 1 and off at 40, which
    // leaves it hidden at both ends, in line with the "visible" value of false set above.
    VariantMap timeline {
        { "duration", 40 },
        { "clips", VariantMap { { "Appear", pair(0, 20) }, { "Disappear", pair(20, 40) } } },
        { "tracks", VariantVector {
            Variant(track("Panel_1", "visible", { Variant(key(0, 0)), Variant(key(1, 1)), Variant(key(39, 1)), Variant(key(40, 0)) })),
            Variant(track("Panel_1", "scale", { Variant(key(0, pair(0.2f, 0.2f))), Variant(key(20, pair(1, 1))), Variant(key(40, pair(0.2f, 0.2f))) })),
            Variant(track("Panel_1", "opacity", { Variant(key(0, 0)), Variant(key(20, 255)), Variant(key(40, 0)) })),
        } },
    };
    return document(root, timeline);
}

std::string popupLayout(bool twoButtons)
{
    VariantVector content {
        Variant(framePicture("popupBg", "popup_bg.png", 450, 350)),
        Variant(text("txtTitle", "Title", 60, 450, 590, white())),
        Variant(text("txtDescription", "Description", 44, 450, 400, white())),
        Variant(button("btnClose", "btn_close.png", 840, 640, 100, 100, "", 0)),
    };
    // Makes an empty node that marks the room a text may take. Each one has the text's name with
    // "Bounds" added and the same centre.
    auto bounds = [](const char* name, float x, float y, float w, float h) {
        VariantMap map = node("Node", name, x, y);
        map["anchor"] = pair(0.5f, 0.5f);
        map["size"] = pair(w, h);
        return Variant(map);
    };
    content.push_back(bounds("txtTitleBounds", 450, 590, 760, 90));
    content.push_back(bounds("txtDescriptionBounds", 450, 400, 800, 220));
    // Two buttons sit 200 to either side of the popup's middle, 450; a single one sits on it. The
    // node names differ too, so code for one variant does not find its buttons in the other.
    if (twoButtons) {
        content.push_back(Variant(button("btnYes", "popup_btn.png", 250, 140, 360, 140, "Yes", 56)));
        content.push_back(Variant(button("btnNo", "popup_btn.png", 650, 140, 360, 140, "No", 56)));
    } else {
        content.push_back(Variant(button("btnOK", "popup_btn.png", 450, 140, 360, 140, "OK", 56)));
    }
    // The popup is two nested nodes of the same size. The timeline scales and fades only the inner
    // one, while the outer one holds the place on the screen, so the animation never disturbs the
    // centring.
    VariantMap popupContent = node("Node", "popupContent", 450, 350);
    popupContent["anchor"] = pair(0.5f, 0.5f);
    popupContent["size"] = pair(900, 700);
    popupContent = withChildren(popupContent, content);
    VariantMap centre = node("Node", "centerContainer", kWidth / 2, kHeight / 2);
    centre["anchor"] = pair(0.5f, 0.5f);
    centre["size"] = pair(900, 700);
    centre["percentPosition"] = pair(0.5f, 0.5f);
    centre = withChildren(centre, { Variant(popupContent) });
    VariantMap root = node("Node", "root", 0, 0);
    root["size"] = pair(kWidth, kHeight);
    root = withChildren(root, { Variant(centre) });
    // The three clips share no frame, so the values at a border are keyed twice: scale 1 at both
    // 20 and 21, and at both 80 and 81. Idle swells to 1.03 at frame 50 and ends on the scale it
    // began with, so it can repeat without a jump.
    VariantMap timeline {
        { "duration", 100 },
        { "clips", VariantMap { { "Appear", pair(0, 20) }, { "Idle", pair(21, 80) }, { "Disappear", pair(81, 100) } } },
        { "tracks", VariantVector {
            Variant(track("popupContent", "scale", { Variant(key(0, pair(0.3f, 0.3f))), Variant(key(20, pair(1, 1))), Variant(key(21, pair(1, 1))),
                                                     Variant(key(50, pair(1.03f, 1.03f))), Variant(key(80, pair(1, 1))), Variant(key(81, pair(1, 1))),
                                                     Variant(key(100, pair(0.3f, 0.3f))) })),
            Variant(track("popupContent", "opacity", { Variant(key(0, 0)), Variant(key(20, 255)), Variant(key(81, 255)), Variant(key(100, 0)) })),
        } },
    };
    return document(root, timeline);
}

}
