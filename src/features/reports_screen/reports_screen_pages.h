#pragma once

// Registers the reports and indicators page "rep" (the main screen's reports section).
void registerReportsScreenPages();
