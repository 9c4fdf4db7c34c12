/*
 * Builds the demo pack's content in memory and serialises it to JSON strings; nothing here touches
 * the disk. Fixed tables feed the exercise and category lists, which are built on first use and
 * then shared. contentOf turns an age, level, category and sub-category position into a seed, and
 * plain arithmetic on that seed picks exercises and a group. catalogueJson calls it once for each
 * sub-category, while menuJson and previewJson walk the shared lists directly. Because picks are
 * made by position, reordering or resizing a table changes the generated catalogues.
 */
#include "tools/pack/demo_content.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <algorithm>

namespace raro::pack {

namespace {

using Writer = rapidjson::PrettyWriter<rapidjson::StringBuffer>;

// The position of a name sets its frame count, its paragraphs and the catalogues that pick it. The
// strides in contentOf avoid repeats with the present 42 names; recheck them when the length
// changes.
const char* const kExerciseNames[] = {
    "Sun Salutation", "Mountain Pose", "Tree Pose", "Warrior One", "Warrior Two", "Triangle Pose", "Cobra Pose",
    "Child Pose", "Cat Cow", "Bridge Pose", "Boat Pose", "Camel Pose", "Chair Pose", "Crow Pose", "Eagle Pose",
    "Fish Pose", "Garland Pose", "Half Moon", "Happy Baby", "Lotus Pose", "Locust Pose", "Plank Pose", "Pigeon Pose",
    "Plough Pose", "Seated Twist", "Side Plank", "Staff Pose", "Corpse Pose", "Wide Leg Fold", "Forward Fold",
    "Downward Dog", "Upward Dog", "Cow Face", "Bound Angle", "Lizard Pose", "Dolphin Pose", "Frog Pose", "Gate Pose",
    "Hero Pose", "Reclined Twist", "Extended Side Angle", "Standing Split Balance",
};

// contentOf picks with a literal 4, so a title added here stays unused, and one removed causes a
// read past the end, until that number is changed too.
const char* const kGroupNames[] = { "Morning Flow", "Evening Wind Down", "Quick Stretch", "Deep Focus" };

// demoExercises wraps its indexes with a literal 6, which must match the number of sentences.
const char* const kSentences[] = {
    "Stand tall, breathe in slowly through the nose and let the shoulders drop away from the ears.",
    "Move with the breath: lengthen on every inhale and soften into the pose on every exhale.",
    "Keep the core gently engaged and the neck long, looking softly ahead.",
    "Hold the shape for five calm breaths, then release it with the same care you entered it.",
    "If anything pinches, come out a little; the pose should feel steady and comfortable.",
    "Return to the start, shake out the hands and notice how the body feels now.",
};

void writeString(Writer& writer, const std::string& text)
{
    // The explicit length spares a search for the terminator and keeps a zero byte inside the text
    // from cutting it short.
    writer.String(text.c_str(), static_cast<rapidjson::SizeType>(text.size()));
}

std::string finish(const rapidjson::StringBuffer& buffer)
{
    return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

std::size_t indexOf(const std::vector<std::string>& list, const std::string& value)
{
    // A value that is not in the list gives the list's size, not an error: an unknown age counts
    // as 3 in the seed.
    return static_cast<std::size_t>(std::find(list.begin(), list.end(), value) - list.begin());
}

}

std::string fileForm(const std::string& title)
{
    std::string out = title;
    // Replaced one for one: "Evening Wind Down" becomes "Evening_Wind_Down". Catalogue and preview
    // titles both pass through here, so the same exercise has the same spelling in both, while the
    // menu keeps the spaces.
    std::replace(out.begin(), out.end(), ' ', '_');
    return out;
}

const std::vector<Category>& demoCategories()
{
    // Built once and returned by reference, so pointers to its elements, such as the one
    // catalogueJson keeps, stay valid. A category's position goes into the seed in contentOf.
    static const std::vector<Category> categories = {
        { "Beauty", { "Glow Face", "Hair Care", "Skin Detox", "Posture" } },
        { "Fitness", { "Weight Loss", "Core Strength", "Flexibility" } },
        { "Health", { "Back Pain", "Digestion", "Sleep Well", "Heart Health" } },
        { "Meditation", { "Breathing", "Mindfulness", "Relaxation", "Focus", "Calm Mind" } },
    };
    return categories;
}

const std::vector<Exercise>& demoExercises()
{
    static const std::vector<Exercise> exercises = [] {
        std::vector<Exercise> list;
        int i = 0;
        for (const char* name : kExerciseNames) {
            Exercise exercise;
            exercise.title = name;
            // Gives 4 to 12: the first three exercises get 4, 9 and 5. Since 5 and 9 share no
            // factor, nine exercises in a row cover all nine counts.
            exercise.frames = 4 + (i * 5) % 9;
            // One or two paragraphs: the preview shows them whole without scrolling.
            int paragraphs = 1 + i % 2;
            // Each paragraph joins two sentences that lie two apart. Exercise 1 has two
            // paragraphs, from sentences 1 and 3, then 2 and 4, so no sentence repeats within one
            // exercise.
            for (int p = 0; p < paragraphs; ++p)
                exercise.body.push_back(std::string(kSentences[(i + p) % 6]) + " " + kSentences[(i + p + 2) % 6]);
            list.push_back(exercise);
            ++i;
        }
        return list;
    }();
    return exercises;
}

const std::vector<std::string>& demoAges()
{
    static const std::vector<std::string> ages = { "Teenage", "Adult", "Oldage" };
    return ages;
}

const std::vector<std::string>& demoLevels()
{
    static const std::vector<std::string> levels = { "Begineers", "Intermediate", "Advanced" };
    return levels;
}

SubCategoryContent contentOf(const std::string& age, const std::string& level, const std::string& category,
                             std::size_t subCategory)
{
    const auto& exercises = demoExercises();
    // "Adult", "Advanced", "Health" and sub-category 1 give 7 + 6 + 5 = 18, and the loop below
    // adds 2 * 11 for the category, making 40. An unknown category adds nothing, and subCategory
    // is used as a plain number without a range check.
    std::size_t seed = indexOf(demoAges(), age) * 7 + indexOf(demoLevels(), level) * 3 + subCategory * 5;
    for (std::size_t c = 0; c < demoCategories().size(); ++c) {
        if (demoCategories()[c].name == category)
            seed += c * 11;
    }
    SubCategoryContent content;
    // Between 3 and 5 exercises; seed 40 gives 4. catalogueJson needs at least 2 to reach the
    // place where it writes the group.
    std::size_t count = 3 + seed % 3;
    // Steps of 7 through 42 names repeat after six picks, so at most five stay distinct. Seed 40
    // starts at 120 % 42 = 36 and picks 36, 1, 8 and 15.
    for (std::size_t i = 0; i < count; ++i)
        content.exercises.push_back(exercises[(seed * 3 + i * 7) % exercises.size()].title);
    content.group.title = kGroupNames[seed % 4];
    // A different multiplier and stride vary the members from the exercises above, though the same
    // name may appear in both. Seed 40 picks 33, 2 and 13.
    for (std::size_t i = 0; i < 3; ++i)
        content.group.members.push_back(exercises[(seed * 5 + i * 11 + 1) % exercises.size()].title);
    return content;
}

std::string menuJson()
{
    rapidjson::StringBuffer buffer;
    Writer writer(buffer);
    writer.StartArray();
    for (const auto& category : demoCategories()) {
        writer.StartObject();
        writer.Key("name");
        writeString(writer, category.name);
        writer.Key("data");
        writer.StartArray();
        // Sub-categories are written in display form and in list order, the order whose positions
        // catalogueJson passes to contentOf.
        for (const auto& sub : category.subCategories)
            writeString(writer, sub);
        writer.EndArray();
        writer.EndObject();
    }
    writer.EndArray();
    return finish(buffer);
}

std::string catalogueJson(const std::string& age, const std::string& level, const std::string& category)
{
    // Stays null for an unknown category. The loop over sub-categories then does not run, and the
    // result is still well-formed JSON with an empty "CatID" array.
    const Category* chosen = nullptr;
    for (const auto& candidate : demoCategories()) {
        if (candidate.name == category)
            chosen = &candidate;
    }
    rapidjson::StringBuffer buffer;
    Writer writer(buffer);
    writer.StartArray();
    writer.StartObject();
    writer.Key("CatID");
    writer.StartArray();
    for (std::size_t s = 0; chosen && s < chosen->subCategories.size(); ++s) {
        // Recomputed from the same arguments on each call, so a caller of contentOf sees exactly
        // the entries written here.
        SubCategoryContent content = contentOf(age, level, category, s);
        writer.StartObject();
        writer.Key("title");
        writeString(writer, fileForm(chosen->subCategories[s]));
        writer.Key("asanas");
        writer.StartArray();
        // The group sits among the exercises, so the list mixes both kinds of row.
        for (std::size_t e = 0; e < content.exercises.size(); ++e) {
            // Written just before the second exercise. Every sub-category has at least three, so
            // the group appears exactly once, as the second row.
            if (e == 1) {
                writer.StartObject();
                writer.Key("userId");
                // Group rows carry 1 and an "asanastitle" array; exercise rows carry 2 and no
                // array, whether they stand alone or inside a group.
                writer.Int(1);
                writer.Key("title");
                writeString(writer, fileForm(content.group.title));
                writer.Key("asanastitle");
                writer.StartArray();
                for (const auto& member : content.group.members) {
                    writer.StartObject();
                    writer.Key("userId");
                    writer.Int(2);
                    writer.Key("title");
                    writeString(writer, fileForm(member));
                    writer.EndObject();
                }
                writer.EndArray();
                writer.EndObject();
            }
            writer.StartObject();
            writer.Key("userId");
            writer.Int(2);
            writer.Key("title");
            writeString(writer, fileForm(content.exercises[e]));
            writer.EndObject();
        }
        writer.EndArray();
        writer.EndObject();
    }
    writer.EndArray();
    writer.EndObject();
    writer.EndArray();
    return finish(buffer);
}

std::string previewJson()
{
    rapidjson::StringBuffer buffer;
    Writer writer(buffer);
    writer.StartArray();
    // Every exercise is written once, including those no catalogue picks, so each title a
    // catalogue can hold has an entry here.
    for (const auto& exercise : demoExercises()) {
        writer.StartObject();
        writer.Key("title");
        writeString(writer, fileForm(exercise.title));
        writer.Key("frames");
        writer.Int(exercise.frames);
        writer.Key("body");
        writer.StartArray();
        for (const auto& paragraph : exercise.body)
            writeString(writer, paragraph);
        writer.EndArray();
        writer.EndObject();
    }
    writer.EndArray();
    return finish(buffer);
}

}
