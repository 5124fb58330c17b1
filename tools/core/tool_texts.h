// The edit tools' own texts: captions, labels and step names (the error box's texts are the
// program's shared table).
#pragma once

// ---- Shared by every tool

// ---- Colour tools

// ---- Filter tools

// ---- Transform tools

// ---- Selection

// ---- Brushes

// ---- Text insertion
