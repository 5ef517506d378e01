name   extra
tempo  118
key    E
seed   404
drums  rock
lead   square
chords i bVI bIII bVII i bVI bVII v
repeat 3
