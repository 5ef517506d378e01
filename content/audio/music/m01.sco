name   kickoff
tempo  126
key    D
seed   101
drums  rock
lead   square
chords I V vi IV I V IV V
repeat 3
