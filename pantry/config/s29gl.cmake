# The flash driver switches the card's interrupts around a sector erase.
target_link_libraries(pantry_config PUBLIC qrb6projects)
