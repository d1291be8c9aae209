#pragma once

// Makes the kit's Text labels speak the words of the hotel's property type and
// follow every change of the hotel profile. Called once at start-up; a second
// call does nothing.
void installHotelText();
