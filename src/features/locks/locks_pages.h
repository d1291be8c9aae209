#pragma once

// The door-lock pages ("locks": the door-locks screen; "printer": the printer
// card) and the desk's key-card hooks after check-in and check-out.
void registerLocksPages();
