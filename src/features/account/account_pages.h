#pragma once

// Gives the page registry the pages this area builds (the owner's profile).
// Safe to call more than once.
void registerAccountPages();
