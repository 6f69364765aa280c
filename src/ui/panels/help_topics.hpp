#pragma once

// The guide of the help overlay: its topics in reading order, written as
// French user documentation in the help's inline markup (help_markup.hpp).

#include <QString>
#include <QStringList>

#include <cstddef>
#include <variant>
#include <vector>

namespace velmora {

// A paragraph, or a bulleted list (one text per item).
using TopicBlock = std::variant<QString, QStringList>;

struct Topic {
    QString title;
    std::vector<TopicBlock> paragraphs;
};

std::vector<Topic> helpTopics();

// What the generators' topic says of the catalogue: how many patterns there
// are, then one "{name} : {description}" item per generator, in catalogue
// order. Read from the catalogue, so the guide follows it.
QString generatorCountParagraph(std::size_t count);
QStringList generatorItems();

} // namespace velmora
