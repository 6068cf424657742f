// The class registry of the object model: every class a template may name,
// with its published properties. Registered once, on first use.
#pragma once

void frxRegisterClasses();
