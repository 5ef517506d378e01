name   terraces
tempo  112
key    A
seed   202
drums  half
lead   saw
chords vi IV I V vi IV V V
repeat 3
