// The demo content: four categories with their sub-categories, a few dozen exercises with frame
// counts and descriptions, and the catalogue of every age group, level and category. Everything is
// derived from fixed lists, so every run makes the same pack.
#pragma once

#include <string>
#include <vector>

namespace raro::pack {

struct Exercise {
    std::string title;               // display form: "Sun Salutation"
    int frames { 0 };                // 4 to 12
    std::vector<std::string> body;   // one or two paragraphs
};

struct Category {
    std::string name;                         // "Beauty"
    std::vector<std::string> subCategories;   // display form, as "menu.json" lists them
};

const std::vector<Category>& demoCategories();
const std::vector<Exercise>& demoExercises();
const std::vector<std::string>& demoAges();    // "Teenage", "Adult", "Oldage"
const std::vector<std::string>& demoLevels();  // "Begineers", "Intermediate", "Advanced"

std::string fileForm(const std::string& title); // spaces to '_'

// The JSON files of the pack.
std::string menuJson();
std::string catalogueJson(const std::string& age, const std::string& level, const std::string& category);
std::string previewJson();

// One group of a catalogue: its title and member exercises (display forms).
struct Group {
    std::string title;
    std::vector<std::string> members;
};
// The entries of one sub-category for an age group and level: exercises and one group.
struct SubCategoryContent {
    std::vector<std::string> exercises;
    Group group;
};
SubCategoryContent contentOf(const std::string& age, const std::string& level, const std::string& category,
                             std::size_t subCategory);

}
