// The key legends of each input context on the guide panel.
#pragma once

// What the guide panel shows: the search conditions (its default) or the legends of a context.
enum class GuideContext { Conditions, Reference, TextInput, CellOperation };

// Shows the legends of the context, or the search conditions; leaves the table's cell
// attribute (screenAttributes entry 2) current.
void showLegends(GuideContext context);

// Legend action of the field editor: the text-input legends when on, the conditions when off.
void textInputLegends(bool on);
